// Data files for the tests of map loading and of everything that runs on a loaded map: the
// sample set's graphics with maps built from descriptions, or the whole sample data set.
#include "level_fixtures.h"

#include <gtest/gtest.h>

#include "d_player.h"
#include "data_directory.h"
#include "dobject.h"
#include "dthinker.h"
#include "graphics_description.h"
#include "map_builder.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "r_data.h"
#include "registry_fixtures.h"
#include "w_wad.h"
#include "z_zone.h"

namespace
{
// The lump cache lives in the zone, which the next suite may reset: the files must be closed
// first, so a suite that loaded any closes them, and frees its map, when it ends.
class CloseAfterSuite : public ::testing::EmptyTestEventListener
{
public:
    void OnTestSuiteEnd(const ::testing::TestSuite&) override
    {
        if (!m_Loaded) return;
        P_FreeLevelData();
        W_CloseFiles();
        m_Loaded = false;
    }
    void Loaded() { m_Loaded = true; }

private:
    bool m_Loaded = false;
};

CloseAfterSuite& SuiteCloser()
{
    static CloseAfterSuite* closer = []
    {
        auto* listener = new CloseAfterSuite;
        ::testing::UnitTest::GetInstance()->listeners().Append(listener);
        return listener;
    }();
    return *closer;
}
} // namespace

WadImage LF_GraphicsImage()
{
    static const std::string text = ReadFile(TOVRIK_DATA_DIR "/sample/graphics.gfx");
    WadImage image;
    image.kind = WadKind::Iwad;
    GD_AddGraphics(image, text);
    return image;
}

WadImage LF_MapImage(const std::vector<std::string>& descriptions)
{
    WadImage image = LF_GraphicsImage();
    for (const std::string& description : descriptions)
        MB_AddMap(image, description);
    return image;
}

WadLump* LF_FindLump(WadImage& image, const std::string& name)
{
    for (WadLump& lump : image.lumps)
        if (lump.name == name) return &lump;
    ADD_FAILURE() << "no lump " << name;
    return nullptr;
}

WadLump& LF_MapLump(WadImage& image, const std::string& map, int position)
{
    WadLump* marker = LF_FindLump(image, map);
    return image.lumps.at(size_t(marker - image.lumps.data()) + size_t(position));
}

void LF_LoadImages(const TempDir& dir, const std::vector<WadImage>& images)
{
    SuiteCloser().Loaded();
    P_FreeLevelData();
    W_CloseFiles();
    Z_InitZone();
    // The spare sector nodes of earlier tests lived in the zone just reset.
    P_ClearSecNodes();
    LoadImages(dir, images);
    R_Init();
}

void LF_LoadMaps(const TempDir& dir, const std::vector<std::string>& descriptions)
{
    LF_LoadImages(dir, {LF_MapImage(descriptions)});
}

const WadImage& LF_SampleImage()
{
    static const WadImage sample = DD_ReadDirectory(TOVRIK_DATA_DIR "/sample", WadKind::Iwad);
    return sample;
}

void LF_StartMap(const TempDir& dir, const std::string& description, const char* map)
{
    LF_LoadMaps(dir, {description});
    P_LoadLevelData(map);
    P_ClearSecNodes();
    AActor::ClearTIDHash();
}

void LF_LoadSampleData(const TempDir& dir)
{
    static const WadImage resource = DD_ReadDirectory(TOVRIK_DATA_DIR "/resource", WadKind::Pwad);
    LF_LoadImages(dir, {resource, LF_SampleImage()});
}

void LF_ClearWorld()
{
    players.clear();
    DThinker::DestroyAllThinkers();
    DObject::DeleteDestroyed();
    P_ClearSecNodes();
    AActor::ClearTIDHash();
    P_FreeLevelData();
}

std::vector<AActor*> LF_ActorsOfType(int32_t type)
{
    std::vector<AActor*> found;
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
        if (thinker->IsKindOf(&AActor::StaticType) && static_cast<AActor*>(thinker)->type == type)
            found.push_back(static_cast<AActor*>(thinker));
    return found;
}
