// The zone allocator: block sizes and splitting, merging, purging with owners, tag changes,
// freeing by tag, the heap check and dump, the mem and dumpheap commands, region acquisition
// and its lifecycle, and a randomised run checked against a model of the live blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "c_dispatch.h"
#include "child_checks.h"
#include "i_error.h"
#include "i_exit.h"
#include "m_argv.h"
#include "test_support.h"
#include "z_zone.h"

namespace
{
int BlockBytes(size_t request)
{
    const size_t rounded = (request + ZONE_ALIGNMENT - 1) / ZONE_ALIGNMENT * ZONE_ALIGNMENT;
    return static_cast<int>(rounded + ZONE_BLOCK_HEADER);
}

memblock_t* HeaderOf(void* memory)
{
    return reinterpret_cast<memblock_t*>(static_cast<unsigned char*>(memory) - ZONE_BLOCK_HEADER);
}

// A block as the heap dump shows it; a size of ANY_SIZE matches every size.
struct Block
{
    int size;
    int tag;
};
constexpr int ANY_SIZE = -1;

std::string Describe(const std::vector<Block>& blocks)
{
    std::string text;
    for (const Block& block : blocks)
        text += "{" + std::to_string(block.size) + ", " + std::to_string(block.tag) + "} ";
    return text;
}

int NumberAfter(const std::string& line, const char* label)
{
    const size_t at = line.find(label);
    return at == std::string::npos ? INT_MIN : atoi(line.c_str() + at + strlen(label));
}

std::vector<Block> BlocksListed(const ConsoleCapture& console)
{
    std::vector<Block> blocks;
    for (const std::string& line : console.Lines())
        if (line.find("block:") != std::string::npos)
            blocks.push_back({NumberAfter(line, "size:"), NumberAfter(line, "tag:")});
    return blocks;
}

// Every block in address order, free ones included.
std::vector<Block> Layout()
{
    ConsoleCapture console;
    Z_DumpHeap(INT_MIN, INT_MAX);
    return BlocksListed(console);
}

void ExpectLayout(const std::vector<Block>& expected)
{
    const std::vector<Block> actual = Layout();
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i)
        same = actual[i].tag == expected[i].tag &&
               (expected[i].size == ANY_SIZE || actual[i].size == expected[i].size);
    EXPECT_TRUE(same) << "expected " << Describe(expected) << "\n  actual " << Describe(actual);
}

// Takes the whole free tail (the largest free block) without leaving a fragment.
void* FillRest(int tag = PU_STATIC, void* owner = nullptr)
{
    const size_t tail = Z_ZoneStats().largestFree;
    return Z_Malloc((tail - ZONE_BLOCK_HEADER) / ZONE_ALIGNMENT * ZONE_ALIGNMENT, tag, owner);
}

template <typename Error> std::string ErrorMessage(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const Error& error)
    {
        return error.GetMessage();
    }
    return "(no error)";
}

// Fatal messages carry the system error code on a second line.
std::string FatalMessage(const std::function<void()>& action)
{
    const std::string message = ErrorMessage<CFatalError>(action);
    return message.substr(0, message.find('\n'));
}

void RunCommand(const char* name, std::vector<std::string> words)
{
    DConsoleCommand* command = C_FindCommand(name);
    ASSERT_NE(command, nullptr);
    words.insert(words.begin(), name);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    command->argc = static_cast<int>(argv.size());
    command->argv = argv.data();
    command->Run();
    command->argc = 0;
    command->argv = nullptr;
}

class ZoneTest : public ::testing::Test
{
protected:
    void SetUp() override { Z_InitZone(); }
    void TearDown() override { Z_InitZone(); }

    // Owners must outlive their blocks: a zone reset clears them too.
    void* Owners[3] = {};
};
using ZoneDeathTest = ZoneTest;

TEST_F(ZoneTest, BlocksAreRoundedToTheAlignmentAndMemoryIsAligned)
{
    struct Case
    {
        size_t request;
        int blockBytes;
    };
    // 48-byte headers and sizes rounded to 16, so every caller's memory is 16-aligned.
    const Case cases[] = {{1, 64}, {0, 48}, {15, 64}, {16, 64}, {17, 80}, {100, 160}};
    std::vector<Block> expected;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        void* memory = Z_Malloc(c.request, PU_STATIC, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % alignof(std::max_align_t), 0u);
        expected.push_back({c.blockBytes, PU_STATIC});
    }
    expected.push_back({ANY_SIZE, 0});
    ExpectLayout(expected);
}

TEST_F(ZoneTest, ARemainderOfAtMostMinFragmentStaysInTheBlock)
{
    const int holeBytes = BlockBytes(1024);
    for (const int remainder : {0, ZONE_ALIGNMENT, MINFRAGMENT, MINFRAGMENT + ZONE_ALIGNMENT})
    {
        SCOPED_TRACE(remainder);
        Z_InitZone();
        void* hole = Z_Malloc(1024, PU_STATIC, nullptr);
        Z_Malloc(1, PU_STATIC, nullptr);
        FillRest();
        Z_Free(hole);

        Z_Malloc(holeBytes - remainder - ZONE_BLOCK_HEADER, PU_LEVEL, nullptr);
        if (remainder > MINFRAGMENT)
            ExpectLayout({{holeBytes - remainder, PU_LEVEL},
                          {remainder, 0},
                          {BlockBytes(1), PU_STATIC},
                          {ANY_SIZE, PU_STATIC}});
        else
            ExpectLayout(
                {{holeBytes, PU_LEVEL}, {BlockBytes(1), PU_STATIC}, {ANY_SIZE, PU_STATIC}});
    }
}

TEST_F(ZoneTest, FreeingThreeNeighboursInAnyOrderLeavesOneFreeBlock)
{
    const size_t requests[] = {100, 200, 300};
    int order[] = {0, 2, 1};
    std::sort(std::begin(order), std::end(order));
    do
    {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]));
        Z_InitZone();
        void* blocks[3];
        for (int i = 0; i < 3; ++i)
            blocks[i] = Z_Malloc(requests[i], PU_STATIC, nullptr);
        Z_Malloc(1, PU_STATIC, nullptr);
        for (const int i : order)
            Z_Free(blocks[i]);
        EXPECT_NO_THROW(Z_CheckHeap());
        ExpectLayout({{BlockBytes(100) + BlockBytes(200) + BlockBytes(300), 0},
                      {BlockBytes(1), PU_STATIC},
                      {ANY_SIZE, 0}});
    } while (std::next_permutation(std::begin(order), std::end(order)));
}

TEST_F(ZoneTest, SearchStartsAtTheRoverOrTheFreeBlockJustBeforeIt)
{
    void* hole = Z_Malloc(1000, PU_STATIC, nullptr);
    Z_Malloc(100, PU_STATIC, nullptr);
    Z_Free(hole);
    // The rover is past the hole, so the next block follows the last one.
    void* last = FillRest();
    EXPECT_GT(last, hole);
    // The rover now sits on the list head, just after the freed last block: that place is
    // taken again rather than the hole at the start.
    Z_Free(last);
    EXPECT_EQ(Z_Malloc(1000, PU_STATIC, nullptr), last);
}

TEST_F(ZoneTest, PurgingFreesOnlyTheCacheBlocksNeededAndClearsTheirOwners)
{
    struct Case
    {
        int tag;
        size_t request;
        int purged;
    };
    const Case cases[] = {{PU_CACHE, 900, 1}, {PU_PURGELEVEL, 1500, 2}, {PU_CACHE, 2500, 3}};
    const int cacheBlock = BlockBytes(1000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        Z_InitZone();
        void*(&owners)[3] = Owners;
        for (void*& owner : owners)
            Z_Malloc(1000, c.tag, &owner);
        void* const kept = owners[2];
        FillRest(PU_STATIC);

        Z_Malloc(c.request, PU_LEVEL, nullptr);
        std::vector<Block> expected = {{BlockBytes(c.request), PU_LEVEL},
                                       {c.purged * cacheBlock - BlockBytes(c.request), 0}};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(owners[i] == nullptr, i < c.purged) << i;
            if (i >= c.purged) expected.push_back({cacheBlock, c.tag});
        }
        EXPECT_EQ(owners[2], c.purged < 3 ? kept : nullptr);
        expected.push_back({ANY_SIZE, PU_STATIC});
        ExpectLayout(expected);
    }
}

TEST_F(ZoneTest, ChangeTagRetagsBlocksInUse)
{
    void* owned = nullptr;
    Z_Malloc(64, PU_CACHE, &owned);
    void* plain = Z_Malloc(64, PU_STATIC, nullptr);
    Z_ChangeTag(owned, PU_STATIC);
    Z_ChangeTag(plain, PU_LEVSPEC);
    ExpectLayout({{BlockBytes(64), PU_STATIC}, {BlockBytes(64), PU_LEVSPEC}, {ANY_SIZE, 0}});
    Z_ChangeTag(owned, PU_CACHE);
    ExpectLayout({{BlockBytes(64), PU_CACHE}, {BlockBytes(64), PU_LEVSPEC}, {ANY_SIZE, 0}});
}

TEST_F(ZoneTest, ChangeTagRefusesForeignPointersAndOwnerlessPurgeableTags)
{
    const char* const notZone = "Z_ChangeTag: freed a pointer without ZONEID";
    const char* const noOwner = "Z_ChangeTag: an owner is required for purgable blocks";
    int onStack = 0;
    void* plain = Z_Malloc(64, PU_STATIC, nullptr);
    void* freed = Z_Malloc(64, PU_STATIC, nullptr);
    Z_Malloc(1, PU_STATIC, nullptr);
    Z_Free(freed);
    struct Case
    {
        void* address;
        int tag;
        const char* message;
    };
    const Case cases[] = {
        {&onStack, PU_STATIC, notZone},  {nullptr, PU_STATIC, notZone},
        {freed, PU_STATIC, notZone},     {static_cast<char*>(plain) + 1, PU_STATIC, notZone},
        {plain, PU_PURGELEVEL, noOwner}, {plain, PU_CACHE, noOwner},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(RecoverableMessage([&] { Z_ChangeTag(c.address, c.tag); }), c.message);
    }
    ExpectLayout({{BlockBytes(64), PU_STATIC},
                  {BlockBytes(64), 0},
                  {BlockBytes(1), PU_STATIC},
                  {ANY_SIZE, 0}});
}

TEST_F(ZoneTest, FreeTagsFreesTheRangeMergesAndClearsOwners)
{
    void* level1 = nullptr;
    void* level2 = nullptr;
    void* static3 = nullptr;
    void* cache4 = nullptr;
    Z_Malloc(100, PU_STATIC, nullptr);
    Z_Malloc(100, PU_LEVEL, &level1);
    void* hole = Z_Malloc(100, PU_STATIC, nullptr);
    Z_Malloc(100, PU_LEVSPEC, &level2);
    Z_Malloc(100, PU_STATIC, &static3);
    Z_Malloc(100, PU_CACHE, &cache4);
    Z_Malloc(100, PU_LEVEL, nullptr);
    Z_Free(hole);
    void* const static3Memory = static3;

    Z_FreeTags(PU_LEVEL, PU_PURGELEVEL - 1);
    EXPECT_NO_THROW(Z_CheckHeap());
    EXPECT_EQ(level1, nullptr);
    EXPECT_EQ(level2, nullptr);
    EXPECT_EQ(static3, static3Memory);
    EXPECT_NE(cache4, nullptr);
    const int block = BlockBytes(100);
    ExpectLayout(
        {{block, PU_STATIC}, {3 * block, 0}, {block, PU_STATIC}, {block, PU_CACHE}, {ANY_SIZE, 0}});

    Z_FreeTags(PU_PURGELEVEL, PU_CACHE);
    EXPECT_EQ(cache4, nullptr);
    ExpectLayout({{block, PU_STATIC}, {3 * block, 0}, {block, PU_STATIC}, {ANY_SIZE, 0}});
}

TEST_F(ZoneTest, CheckHeapAndDumpHeapReportBrokenInvariants)
{
    struct Case
    {
        const char* fault;
        std::function<void(void* first, void* second, void* third)> corrupt;
    };
    const Case cases[] = {
        {"block size does not touch the next block",
         [](void* first, void*, void*) { HeaderOf(first)->size += ZONE_ALIGNMENT; }},
        // Far beyond the region: the dump must stop instead of following it.
        {"block size does not touch the next block",
         [](void* first, void*, void*) { HeaderOf(first)->size = INT_MAX; }},
        // A block that would lead the walk back to itself.
        {"block size does not touch the next block",
         [](void* first, void*, void*)
         {
             HeaderOf(first)->size = 0;
             HeaderOf(first)->next = HeaderOf(first);
         }},
        {"next block doesn't have proper back link",
         [](void*, void* second, void* third) { HeaderOf(second)->prev = HeaderOf(third); }},
        {"two consecutive free blocks",
         [](void*, void* second, void* third)
         {
             Z_Free(second);
             HeaderOf(third)->user = nullptr;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault);
        Z_InitZone();
        void* first = Z_Malloc(100, PU_STATIC, nullptr);
        void* second = Z_Malloc(100, PU_STATIC, nullptr);
        void* third = Z_Malloc(100, PU_STATIC, nullptr);
        Z_Malloc(100, PU_STATIC, nullptr);
        EXPECT_NO_THROW(Z_CheckHeap());

        c.corrupt(first, second, third);
        EXPECT_EQ(RecoverableMessage(Z_CheckHeap), std::string("Z_CheckHeap: ") + c.fault + "\n");
        ConsoleCapture console;
        Z_DumpHeap(PU_STATIC, PU_CACHE);
        EXPECT_TRUE(console.Contains(std::string("ERROR: ") + c.fault + "\n")) << console.Text();
    }
}

TEST_F(ZoneTest, MemPrintsTheStatisticsOneLinePerPrint)
{
    struct Case
    {
        size_t lastCacheRequest;
        unsigned run;
    };
    // The run restarts after a locked block only with a bigger block, never adding to the
    // blocks before the break.
    const Case cases[] = {
        {300, static_cast<unsigned>(BlockBytes(100) + BlockBytes(200))},
        {500, static_cast<unsigned>(BlockBytes(500))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lastCacheRequest);
        Z_InitZone();
        void*(&owners)[3] = Owners;
        Z_Malloc(100, PU_CACHE, &owners[0]);
        Z_Malloc(200, PU_CACHE, &owners[1]);
        Z_Malloc(50, PU_LEVEL, nullptr);
        Z_Malloc(c.lastCacheRequest, PU_CACHE, &owners[2]);
        const unsigned purgeable =
            BlockBytes(100) + BlockBytes(200) + BlockBytes(c.lastCacheRequest);
        const unsigned locked = BlockBytes(50);
        const unsigned tail = Layout().back().size;

        ConsoleCapture console;
        RunCommand("mem", {});
        char expected[512];
        snprintf(expected, sizeof expected,
                 "5 blocks:\n%5u used      (%u, %u)\n %5u purgable (%u, %u)\n"
                 " %5u locked   (%u, %u)\n%5u unused    (%u, %u)\n%5u p-free    (%u, %u)\n",
                 4u, purgeable + locked, std::max(locked, c.run), 3u, purgeable, c.run, 1u, locked,
                 locked, 1u, tail, tail, 4u, tail + purgeable, std::max(tail, c.run));
        EXPECT_EQ(console.Text(), expected);
        EXPECT_EQ(console.Lines().size(), 6u);
    }
}

TEST_F(ZoneTest, DumpheapListsTheBlocksOfItsTagRange)
{
    void* cached = nullptr;
    Z_Malloc(10, PU_STATIC, nullptr);
    Z_Malloc(20, PU_LEVEL, nullptr);
    Z_Malloc(30, PU_CACHE, &cached);
    struct Case
    {
        std::vector<std::string> words;
        const char* range;
        std::vector<int> tags;
    };
    const Case cases[] = {
        {{}, "tag range: 1 to 101\n", {PU_STATIC, PU_LEVEL, PU_CACHE}},
        {{"50"}, "tag range: 50 to 101\n", {PU_LEVEL, PU_CACHE}},
        {{"0", "1"}, "tag range: 0 to 1\n", {PU_STATIC, 0}},
        {{"60", "99"}, "tag range: 60 to 99\n", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        ConsoleCapture console;
        RunCommand("dumpheap", c.words);
        ASSERT_GE(console.Lines().size(), 2u);
        EXPECT_NE(console.Lines()[0].find("zone size: "), std::string::npos);
        EXPECT_NE(console.Lines()[0].find("  location: 0x"), std::string::npos);
        EXPECT_NE(console.Lines()[1].find(c.range), std::string::npos);
        std::vector<int> tags;
        for (const Block& block : BlocksListed(console))
            tags.push_back(block.tag);
        EXPECT_EQ(tags, c.tags);
        EXPECT_FALSE(console.Contains("ERROR"));
    }
}

TEST_F(ZoneDeathTest, FatalErrorsOfMallocAndFree)
{
    int onStack = 0;
    void* owner = nullptr;
    void* block = Z_Malloc(100, PU_STATIC, nullptr);
    memset(block, 0, 100);
    void* freed = Z_Malloc(100, PU_STATIC, nullptr);
    Z_Free(freed);
    const size_t tail = Z_ZoneStats().largestFree;
    const std::string noOwner = "Z_Malloc: an owner is required for purgable blocks";
    const std::string notZone = "Z_Free: freed a pointer without ZONEID";
    const auto failed = [](long long bytes)
    { return "Z_Malloc: failed on allocation of " + std::to_string(bytes) + " bytes"; };
    struct Case
    {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {"cache without owner", [] { Z_Malloc(16, PU_CACHE, nullptr); }, noOwner},
        {"purge level without owner", [] { Z_Malloc(16, PU_PURGELEVEL, nullptr); }, noOwner},
        {"bigger than any block", [&] { Z_Malloc(tail, PU_STATIC, nullptr); },
         failed(BlockBytes(tail))},
        {"negative", [] { Z_Malloc(static_cast<size_t>(-100), PU_STATIC, nullptr); }, failed(-100)},
        {"wraps when rounded", [] { Z_Malloc(SIZE_MAX - 8, PU_STATIC, nullptr); }, failed(-9)},
        {"locked blocks are never purged",
         []
         {
             FillRest(PU_LEVEL);
             Z_Malloc(16, PU_STATIC, nullptr);
         },
         failed(BlockBytes(16))},
        {"a cache block raised to static is kept",
         [&]
         {
             Z_ChangeTag(FillRest(PU_CACHE, &owner), PU_STATIC);
             Z_Malloc(16, PU_STATIC, nullptr);
         },
         failed(BlockBytes(16))},
        {"free of a stack address", [&] { Z_Free(&onStack); }, notZone},
        {"free of nothing", [] { Z_Free(nullptr); }, notZone},
        {"free twice", [&] { Z_Free(freed); }, notZone},
        {"free inside a block", [&] { Z_Free(static_cast<char*>(block) + ZONE_ALIGNMENT); },
         notZone},
        {"free of an unaligned address", [&] { Z_Free(static_cast<char*>(block) + 1); }, notZone},
        {"no zone",
         []
         {
             I_RunExitHandlers();
             Z_Malloc(16, PU_STATIC, nullptr);
         },
         failed(16)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&] { EXPECT_EQ(FatalMessage(c.action), c.message); });
    }
}

// A run of random allocations, frees, tag changes and purges in a window of the zone, with
// the heap checked and every live block's size, tag and content compared after each step.
class ZoneModel
{
public:
    explicit ZoneModel(uint32_t seed) : m_Random(seed)
    {
        Z_InitZone();
        const size_t free = Z_ZoneStats().largestFree;
        Z_Malloc(free - WINDOW, PU_STATIC, nullptr);
    }

    void Step()
    {
        const int choice = Uniform(0, 99);
        if (choice < 50)
            Allocate();
        else if (choice < 72)
            FreeOne();
        else if (choice < 94)
            ChangeTag();
        else if (choice < 97)
            FreeTagRange(PU_LEVEL, PU_PURGELEVEL - 1);
        else
            FreeTagRange(PU_PURGELEVEL, PU_CACHE);
    }

    bool Verify()
    {
        const std::string heapError = RecoverableMessage(Z_CheckHeap);
        if (heapError != "(no error)") return Fail("heap check: " + heapError);
        for (size_t i = 0; i < m_Blocks.size(); ++i)
        {
            if (m_Blocks[i]->memory != nullptr) continue;
            if (!IsPurgeable(m_Blocks[i]->tag)) return Fail("a locked block lost its owner");
            m_Blocks.erase(m_Blocks.begin() + i--);
        }
        unsigned locked = 1; // the block that narrows the zone to the window
        for (const auto& block : m_Blocks)
        {
            if (!VerifyBlock(*block)) return false;
            locked += !IsPurgeable(block->tag);
        }
        const ZoneStats stats = Z_ZoneStats();
        if (stats.lockedCount != locked || stats.purgeableCount != m_Blocks.size() + 1 - locked)
            return Fail("block counts differ from the model");
        return true;
    }

private:
    static constexpr size_t WINDOW = 256 * 1024;
    // Kept well below the window, so fragmentation by locked blocks never exhausts it.
    static constexpr int LOCKED_BUDGET = 48 * 1024;
    static constexpr int MAX_REQUEST = 2048;
    static constexpr int TAGS[] = {PU_STATIC, PU_LEVEL, PU_LEVSPEC, PU_PURGELEVEL, PU_CACHE};

    struct LiveBlock
    {
        void* memory; // the owner's pointer when owned
        bool owned;
        size_t size;
        int tag;
        unsigned char seed;
    };

    static bool IsPurgeable(int tag) { return tag >= PU_PURGELEVEL; }
    static unsigned char Pattern(const LiveBlock& block, size_t i)
    {
        return static_cast<unsigned char>(block.seed + i * 31);
    }

    int Uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_Random);
    }
    int RandomTag() { return TAGS[Uniform(0, std::size(TAGS) - 1)]; }
    LiveBlock& RandomBlock()
    {
        return *m_Blocks[Uniform(0, static_cast<int>(m_Blocks.size()) - 1)];
    }

    bool Fail(const std::string& what)
    {
        ADD_FAILURE() << what;
        return false;
    }

    bool VerifyBlock(const LiveBlock& block)
    {
        const memblock_t* header = HeaderOf(block.memory);
        if (header->id != ZONEID || header->tag != block.tag) return Fail("header differs");
        if (header->size < BlockBytes(block.size) ||
            header->size > BlockBytes(block.size) + MINFRAGMENT)
            return Fail("block size differs");
        const auto* bytes = static_cast<const unsigned char*>(block.memory);
        for (size_t i = 0; i < block.size; ++i)
            if (bytes[i] != Pattern(block, i)) return Fail("content overwritten");
        return true;
    }

    bool FitsLockedBudget(size_t size) const
    {
        return m_LockedBytes + BlockBytes(size) <= LOCKED_BUDGET;
    }

    void Allocate()
    {
        auto block = std::make_unique<LiveBlock>();
        block->size = Uniform(0, MAX_REQUEST);
        block->tag = RandomTag();
        if (!IsPurgeable(block->tag) && !FitsLockedBudget(block->size)) block->tag = PU_CACHE;
        block->owned = IsPurgeable(block->tag) || Uniform(0, 1) == 1;
        block->seed = static_cast<unsigned char>(Uniform(0, 255));
        void* memory = Z_Malloc(block->size, block->tag, block->owned ? &block->memory : nullptr);
        if (!block->owned) block->memory = memory;
        EXPECT_EQ(block->memory, memory);
        for (size_t i = 0; i < block->size; ++i)
            static_cast<unsigned char*>(memory)[i] = Pattern(*block, i);
        if (!IsPurgeable(block->tag)) m_LockedBytes += BlockBytes(block->size);
        m_Blocks.push_back(std::move(block));
    }

    void Forget(const LiveBlock& block)
    {
        if (!IsPurgeable(block.tag)) m_LockedBytes -= BlockBytes(block.size);
    }

    void FreeOne()
    {
        if (m_Blocks.empty()) return;
        const size_t i = Uniform(0, static_cast<int>(m_Blocks.size()) - 1);
        LiveBlock& block = *m_Blocks[i];
        Z_Free(block.memory);
        EXPECT_TRUE(!block.owned || block.memory == nullptr) << "the owner was not cleared";
        Forget(block);
        m_Blocks.erase(m_Blocks.begin() + i);
    }

    void ChangeTag()
    {
        if (m_Blocks.empty()) return;
        LiveBlock& block = RandomBlock();
        const int tag = RandomTag();
        if (IsPurgeable(tag) && !block.owned)
        {
            EXPECT_NE(RecoverableMessage([&] { Z_ChangeTag(block.memory, tag); }), "(no error)");
            return;
        }
        if (IsPurgeable(block.tag) && !IsPurgeable(tag) && !FitsLockedBudget(block.size)) return;
        Z_ChangeTag(block.memory, tag);
        Forget(block);
        block.tag = tag;
        if (!IsPurgeable(tag)) m_LockedBytes += BlockBytes(block.size);
    }

    void FreeTagRange(int low, int high)
    {
        Z_FreeTags(low, high);
        for (size_t i = 0; i < m_Blocks.size(); ++i)
        {
            const LiveBlock& block = *m_Blocks[i];
            if (block.tag < low || block.tag > high) continue;
            EXPECT_TRUE(!block.owned || block.memory == nullptr) << "the owner was not cleared";
            Forget(block);
            m_Blocks.erase(m_Blocks.begin() + i--);
        }
    }

    std::mt19937 m_Random;
    std::vector<std::unique_ptr<LiveBlock>> m_Blocks;
    int m_LockedBytes = 0;
};

TEST(ZoneModelDeathTest, RandomOperationsKeepTheHeapAndTheLiveBlocksIntact)
{
    for (const uint32_t seed : {1u, 7u, 1234u, 99991u})
    {
        SCOPED_TRACE(seed);
        ExpectChildPasses(
            [seed]
            {
                ZoneModel model(seed);
                for (int step = 0; step < 4000; ++step)
                {
                    model.Step();
                    if (!model.Verify())
                    {
                        ADD_FAILURE() << "at step " << step;
                        return;
                    }
                }
            });
    }
}

TEST(ZoneRegionTest, HeapSizeArgumentInMegabytes)
{
    struct Case
    {
        const char* value;
        double megabytes;
        bool notice;
    };
    const Case cases[] = {
        {nullptr, 32, false},  {"8", 8, false},    {"1.5", 1.5, false}, {"1", 1, false},
        {"2047", 2047, false}, {"0.99", 32, true}, {"2048", 32, true},  {"-8", 32, true},
        {"nan", 32, true},     {"inf", 32, true},  {"8MB", 32, true},   {"", 32, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
        ConsoleCapture console;
        EXPECT_EQ(Z_HeapSizeMegabytes(c.value), c.megabytes);
        EXPECT_EQ(console.Lines().size(), c.notice ? 1u : 0u);
        if (c.notice)
        {
            EXPECT_TRUE(console.Contains(std::string("-heapsize ") + c.value + ":"));
        }
    }
}

std::vector<size_t> Attempts;
size_t AttemptLimit = 0;

void* LimitedAllocate(size_t bytes)
{
    static char memory;
    Attempts.push_back(bytes);
    return bytes <= AttemptLimit ? &memory : nullptr;
}

constexpr size_t MiB = 1048576;

TEST(ZoneRegionTest, FallsBackOneMebibyteAtATime)
{
    struct Case
    {
        double megabytes;
        size_t limit;
        std::vector<size_t> attempts;
    };
    const Case cases[] = {
        {8, 8 * MiB, {8 * MiB}},
        {8, 5 * MiB + MiB / 2, {8 * MiB, 7 * MiB, 6 * MiB, 5 * MiB}},
        {1.5, SIZE_MAX, {MiB + MiB / 2}},
        {1.0000001, SIZE_MAX, {MiB}},
        {2.5, 2 * MiB, {2 * MiB + MiB / 2, MiB + MiB / 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.megabytes);
        Attempts.clear();
        AttemptLimit = c.limit;
        const ZoneRegion region = Z_ObtainRegion(c.megabytes, LimitedAllocate);
        EXPECT_NE(region.memory, nullptr);
        EXPECT_EQ(region.size, c.attempts.back());
        EXPECT_EQ(Attempts, c.attempts);
    }
}

TEST(ZoneRegionDeathTest, NoSizeObtainableIsFatal)
{
    struct Case
    {
        double megabytes;
        size_t attempts;
        const char* message;
    };
    // The 2 MiB attempt still exceeds 2097151 bytes, so 1 MiB is tried last.
    const Case cases[] = {
        {8, 8, "Could not malloc 1048576 bytes"},
        {2.5, 2, "Could not malloc 1572864 bytes"},
        {1.5, 1, "Could not malloc 1572864 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.megabytes);
        ExpectChildPasses(
            [&c]
            {
                Attempts.clear();
                AttemptLimit = 0;
                EXPECT_EQ(FatalMessage([&] { Z_ObtainRegion(c.megabytes, LimitedAllocate); }),
                          c.message);
                EXPECT_EQ(Attempts.size(), c.attempts);
            });
    }
}

std::string FirstDumpLine()
{
    ConsoleCapture console;
    Z_DumpHeap(1, 0);
    return console.Lines().empty() ? "" : console.Text().substr(0, console.Text().find('\n'));
}

void NoWork() {}

TEST(ZoneLifecycleDeathTest, ResetsKeepTheRegionAndOneExitHandlerReturnsIt)
{
    ExpectChildPasses(
        []
        {
            I_RunExitHandlers(); // returns any zone region earlier tests obtained
            EXPECT_EQ(FirstDumpLine().rfind("zone size: 0  location: ", 0), 0u);

            Args.SetArgs({"tovsrv", "-heapsize", "2"});
            Z_InitZone();
            const std::string first = FirstDumpLine();
            EXPECT_EQ(first.rfind("zone size: 2097152  location: 0x", 0), 0u) << first;
            for (int i = 0; i < 2 * MAX_TERMS; ++i)
            {
                Z_Malloc(100, PU_STATIC, nullptr);
                Z_InitZone();
            }
            EXPECT_EQ(FirstDumpLine(), first);
            EXPECT_EQ(Z_ZoneStats().blocks, 1u);
            // Room for every other handler: the zone pushed exactly one.
            for (int i = 1; i < MAX_TERMS; ++i)
                I_AddExitHandler(NoWork);

            I_RunExitHandlers();
            EXPECT_EQ(FirstDumpLine().rfind("zone size: 0  location: ", 0), 0u);
            Z_InitZone();
            EXPECT_EQ(FirstDumpLine().rfind("zone size: 2097152  location: 0x", 0), 0u);
        });
}
} // namespace
