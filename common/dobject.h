// The root of every long-lived object: run-time class records, the table of live objects and
// destruction deferred to the end of the frame, so code running in the same tic may still
// look at an object that was destroyed.
#pragma once

#include <cstdint>
#include <vector>

class DObject;

struct TypeInfo
{
    const char* Name;
    TypeInfo* ParentType;
    uint32_t SizeOf;
    DObject* (*CreateNew)();
    uint16_t TypeIndex;

    // Appends to the class registry, sets TypeIndex and returns the new count.
    static uint16_t RegisterType(TypeInfo* type);
    // Exact, case-sensitive search by name; nullptr when absent.
    static TypeInfo* FindType(const char* name);
};

// Gives a class its record; IMPLEMENT_CLASS defines it in the class's source file.
#define DECLARE_CLASS(cls, parent)                                                                 \
public:                                                                                            \
    static TypeInfo StaticType;                                                                    \
    TypeInfo* GetClass() const override                                                            \
    {                                                                                              \
        return &cls::StaticType;                                                                   \
    }                                                                                              \
    using Super = parent;

#define IMPLEMENT_CLASS(cls, parent)                                                               \
    TypeInfo cls::StaticType = {#cls, &parent::StaticType, sizeof(cls), nullptr, 0};

enum : uint32_t
{
    OF_Destroyed = 1, // Destroy has run; waiting for the end-of-frame sweep
    OF_Deleting = 2,  // being deleted by the sweep
};

class DObject
{
public:
    static TypeInfo StaticType;
    virtual TypeInfo* GetClass() const { return &StaticType; }

    DObject();
    virtual ~DObject();
    DObject(const DObject&) = delete;
    DObject& operator=(const DObject&) = delete;

    // Archives are never stored or read by the server; kept for the class layout.
    virtual void Serialize() {}
    // Leaves the live table and waits in the pending list until DeleteDestroyed.
    virtual void Destroy();

    bool IsKindOf(const TypeInfo* type) const;

    static void BeginFrame() {}
    static void DeleteDestroyed();
    // From here on Destroy deletes at once and destructors skip the tables.
    static void StartShutdown();
    static bool ShuttingDown();

    // Read-only views of the object tables: live objects by position (null where one left),
    // the stack of vacated positions and the objects waiting for deletion.
    static const std::vector<DObject*>& ActiveObjects();
    static const std::vector<int32_t>& FreeIndices();
    static const std::vector<DObject*>& ToDestroy();

    uint32_t ObjectFlags = 0;
    int32_t Index = -1;
};
