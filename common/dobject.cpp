// The root object: class records and their registry, the live-object table and destruction
// deferred to the end-of-frame sweep.
#include "dobject.h"

#include <cstring>

#include "version.h"

REGISTER_VERSION(dobject_cpp);

TypeInfo DObject::StaticType = {"DObject", nullptr, sizeof(DObject), nullptr, 0};

namespace
{
constexpr size_t INITIAL_TYPES = 32;
constexpr size_t INITIAL_OBJECTS = 16;

// Objects of static lifetime are constructed during static initialisation and destroyed after
// main returns, so the tables are built on first use and never destroyed.
struct ObjectTables
{
    ObjectTables()
    {
        active.reserve(INITIAL_OBJECTS);
        freeIndices.reserve(INITIAL_OBJECTS);
        toDestroy.reserve(INITIAL_OBJECTS);
    }

    std::vector<DObject*> active;
    std::vector<int32_t> freeIndices;
    std::vector<DObject*> toDestroy;
};

ObjectTables& Tables()
{
    static auto* tables = new ObjectTables;
    return *tables;
}

std::vector<TypeInfo*>& TypeRegistry()
{
    static auto* registry = []
    {
        auto* types = new std::vector<TypeInfo*>;
        types->reserve(INITIAL_TYPES);
        return types;
    }();
    return *registry;
}

bool Shutdown = false;

int32_t TakePosition(DObject* object)
{
    ObjectTables& tables = Tables();
    if (tables.freeIndices.empty())
    {
        tables.active.push_back(object);
        return static_cast<int32_t>(tables.active.size() - 1);
    }
    const int32_t index = tables.freeIndices.back();
    tables.freeIndices.pop_back();
    tables.active[index] = object;
    return index;
}

// The last position shrinks the table; any other is kept for reuse, last freed first.
void LeaveActive(DObject* object)
{
    ObjectTables& tables = Tables();
    const size_t index = static_cast<size_t>(object->Index);
    if (index + 1 == tables.active.size())
    {
        tables.active.pop_back();
        return;
    }
    tables.active[index] = nullptr;
    tables.freeIndices.push_back(object->Index);
}

// An object deleted outside the sweep must not be deleted again by it.
void ForgetPending(DObject* object)
{
    std::vector<DObject*>& pending = Tables().toDestroy;
    for (size_t i = pending.size(); i-- > 0;)
    {
        if (pending[i] == object)
        {
            pending[i] = nullptr;
            return;
        }
    }
}
} // namespace

uint16_t TypeInfo::RegisterType(TypeInfo* type)
{
    std::vector<TypeInfo*>& registry = TypeRegistry();
    type->TypeIndex = static_cast<uint16_t>(registry.size());
    registry.push_back(type);
    return static_cast<uint16_t>(registry.size());
}

TypeInfo* TypeInfo::FindType(const char* name)
{
    if (name == nullptr) return nullptr;
    for (TypeInfo* type : TypeRegistry())
        if (strcmp(type->Name, name) == 0) return type;
    return nullptr;
}

DObject::DObject()
{
    Index = TakePosition(this);
}

DObject::~DObject()
{
    if (Shutdown) return;
    if (!(ObjectFlags & OF_Destroyed))
        LeaveActive(this);
    else if (!(ObjectFlags & OF_Deleting))
        ForgetPending(this);
}

void DObject::Destroy()
{
    if (Shutdown)
    {
        delete this;
        return;
    }
    if (ObjectFlags & OF_Destroyed) return;
    LeaveActive(this);
    ObjectFlags |= OF_Destroyed;
    Tables().toDestroy.push_back(this);
}

bool DObject::IsKindOf(const TypeInfo* type) const
{
    for (const TypeInfo* t = GetClass(); t != nullptr; t = t->ParentType)
        if (t == type) return true;
    return false;
}

void DObject::DeleteDestroyed()
{
    // Destructors may destroy further objects; they are appended and swept here too.
    std::vector<DObject*>& pending = Tables().toDestroy;
    while (!pending.empty())
    {
        DObject* object = pending.back();
        pending.pop_back();
        if (object == nullptr) continue;
        object->ObjectFlags |= OF_Deleting;
        delete object;
    }
}

void DObject::StartShutdown()
{
    Shutdown = true;
}

bool DObject::ShuttingDown()
{
    return Shutdown;
}

const std::vector<DObject*>& DObject::ActiveObjects()
{
    return Tables().active;
}

const std::vector<int32_t>& DObject::FreeIndices()
{
    return Tables().freeIndices;
}

const std::vector<DObject*>& DObject::ToDestroy()
{
    return Tables().toDestroy;
}
