/*
 * Pins down the error table row by row, then the error object, the allocation helpers and the
 * do-nothing progress monitor. The expected rows sit in one constant list, which a single test
 * walks both by direct index and through FindErrorEntry, so the two ways into the table have to
 * agree. The allocation tests cover zero sizes, failure and release, and force failure by asking
 * for half of the largest size_t.
 */
#include "foundation/Error.h"
#include "foundation/AppMessages.h"
#include "foundation/Progress.h"

#include <gtest/gtest.h>

namespace {

using D = EErrorDisplay;

// The rows as the shell must show them: code, display kind, message id, extra.
struct Row {
    int code;
    D display;
    uint32_t message;
    uint32_t extra;
};

// Code 10 is left out on purpose: the table has a slot for it, but a lookup finds no row. The last
// test on the table checks that case.
constexpr Row kExpected[] = {
    {0, D::ShowErrorBox, 2001, 0},
    {1, D::ShowErrorBox, 2101, 0},
    {2, D::ShowErrorBox, 2102, 0},
    {3, D::ShowErrorBox, 2103, 0},
    {4, D::ShowErrorBox, 2103, 0},
    {5, D::ShowErrorBox, 2103, 0},
    {6, D::ShowErrorBox, 2103, 0},
    {7, D::ShowErrorBox, 2104, 0},
    {8, D::ShowErrorBox, 2105, 0},
    {9, D::ShowErrorBox, 2105, 0},
    {11, D::ShowErrorBox, 2106, 0},
    {12, D::ShowErrorBox, 2107, 0},
    {13, D::ShowErrorBox, 2108, 0},
    {14, D::ShowErrorBox, 2108, 0},
    {15, D::ShowErrorBoxAndPost, 2109, 0x800E},
    {16, D::ShowErrorBoxAndPost, 2110, 0x800E},
    {17, D::ShowErrorBoxAndPost, 2131, 0x800E},
    {18, D::ShowErrorBoxAndPost, 2132, 0x800E},
    {19, D::ShowErrorBoxFormatted, 2113, 0},
    {20, D::AskErrorAndPost, 2140, 0x800D},
    {21, D::ShowErrorBoxAndPost, 2111, 0x800D},
    {22, D::ShowErrorBoxFormattedAndPost, 2113, 0x800E},
    {23, D::ShowErrorBoxAndPost, 2145, 0x800D},
    {24, D::AskErrorAndPost, 2114, 0x800F},
    {25, D::ShowErrorBoxAndPost, 2115, 0x800D},
    {26, D::ShowErrorBox, 2116, 0},
    {27, D::ShowErrorBoxFormattedAndPost, 2112, 0x800E},
    {28, D::ShowErrorBox, 2117, 0},
    {29, D::ShowErrorBoxAndPost, 2119, 0x800E},
    {30, D::ShowErrorBoxAndPost, 2118, 0x800E},
    {31, D::ShowErrorBox, 2120, 0},
    {32, D::ShowErrorBox, 2121, 0},
    {33, D::ShowErrorBox, 2122, 0},
    {34, D::ShowErrorBox, 2123, 0},
    {35, D::ShowErrorBoxAndLog, 2025, 2025},
    {36, D::ShowErrorBoxFormattedAndLog, 2026, 2026},
    {37, D::ShowErrorBoxFormattedAndLog, 2052, 2052},
    {38, D::ShowErrorBoxAndPost, 2142, 0x800E},
    {39, D::ShowErrorBox, 2124, 0},
};

TEST(ErrorTable, EveryRowMatchesTheDisplayPlan)
{
    int checked = 0;
    for (const Row& row : kExpected) {
        SCOPED_TRACE(row.code);
        // The code serves as the index, so the row for code n has to sit at position n. A row
        // inserted out of place shifts the ones after it and fails the comparison of codes below.
        const SErrorEntry& entry = ErrorTable[row.code];
        EXPECT_EQ(entry.code, static_cast<uint32_t>(row.code));
        EXPECT_EQ(entry.display, row.display);
        EXPECT_EQ(entry.message, row.message);
        EXPECT_EQ(entry.extra, row.extra);
        // Compares addresses, not contents: the lookup has to return the table's own row and not a
        // copy of it.
        EXPECT_EQ(FindErrorEntry(row.code), &entry);
        ++checked;
    }
    // The list covers codes 0 to 39 without 10, which makes 39 rows for a table of 40. A row added
    // to the table but not to the list fails here.
    EXPECT_EQ(checked, kErrorTableSize - 1);
}

TEST(ErrorTable, CancelUnassignedAndOutOfRangeCodesHaveNoRow)
{
    EXPECT_EQ(FindErrorEntry(ERR_CANCELLED), nullptr);
    EXPECT_EQ(FindErrorEntry(10), nullptr);
    EXPECT_EQ(FindErrorEntry(40), nullptr);
    // The unassigned slot still carries its own number, which keeps the rows after it aligned with
    // their codes.
    EXPECT_EQ(ErrorTable[10].code, 10u);
}

TEST(ErrorTable, MessagesAreTheApplicationMessageNumbers)
{
    EXPECT_EQ(UWM_SETUP_AGAIN, 0x800Du);
    EXPECT_EQ(UWM_LINK_ERROR, 0x800Eu);
    EXPECT_EQ(UWM_SPECIAL_KEY_RELINK, 0x800Fu);
    EXPECT_EQ(UWM_CPUS_STOPPED, 0x8024u);
}

TEST(CError, CarriesCodeDetailAndOwnedLabelText)
{
    const CError plain(ERR_FILE_OPEN);
    EXPECT_EQ(plain.GetCode(), ERR_FILE_OPEN);
    EXPECT_EQ(plain.GetDetail(), 0u);
    EXPECT_TRUE(plain.GetText().empty());

    CError copy = CError(ERR_TARGET_TIMEOUT, 1234);
    EXPECT_EQ(copy.GetDetail(), 1234u);

    // Starts with another code and no text, so the assignment below has to replace code, detail
    // and text together.
    CError label(ERR_MEMORY_EMPTY);
    {
        std::string text = "LOOP_1";
        label = CError(ERR_COMMAND_FILE_LABEL, 7, text);
        // The source string is first overwritten and then destroyed at the closing brace. A CError
        // that kept only a pointer to it would fail the check that follows.
        text.assign("gone");
    }
    EXPECT_EQ(label.GetText(), "LOOP_1");  // outlives whoever raised it
    try {
        throw label;
    } catch (const CError& caught) {
        EXPECT_EQ(caught.GetCode(), ERR_COMMAND_FILE_LABEL);
        EXPECT_EQ(caught.GetText(), "LOOP_1");
    }
}

TEST(Allocation, NullAndZeroSizeCasesAreSafe)
{
    ReleaseMemory(nullptr);
    void* block = ReallocateOrThrow(nullptr, 16);
    ASSERT_NE(block, nullptr);
    static_cast<char*>(block)[15] = 'x';
    // A zero size must not free the block behind the caller's back.
    block = ReallocateOrThrow(block, 0);
    ASSERT_NE(block, nullptr);
    ReleaseMemory(block);
    void* empty = AllocateOrThrow(0);
    EXPECT_NE(empty, nullptr);
    ReleaseMemory(empty);
}

TEST(Allocation, ExhaustedHeapThrowsCodeOneAndKeepsTheOldBlock)
{
    char* block = static_cast<char*>(AllocateOrThrow(8));
    block[0] = 42;
    try {
        // Half of the largest size_t is more than an allocator can hand out, so the call fails
        // without using up real memory.
        ReallocateOrThrow(block, static_cast<size_t>(-1) / 2);
        FAIL() << "expected code 1";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCode(), ERR_MEMORY_EMPTY);
    }
    EXPECT_EQ(block[0], 42);
    // The plain variant reports the same failure by returning null. The result is not stored in
    // block, because that would lose the only pointer to memory that still has to be released.
    EXPECT_EQ(ReallocateMemory(block, static_cast<size_t>(-1) / 2), nullptr);
    EXPECT_EQ(block[0], 42);
    ReleaseMemory(block);
    EXPECT_THROW(AllocateOrThrow(static_cast<size_t>(-1) / 2), CError);
}

TEST(Allocation, FailedHeapBufferAllocateLeavesItEmpty)
{
    CHeapBuffer buffer(32);
    ASSERT_NE(buffer.data, nullptr);
    // Unlike a failed reallocation, a failed Allocate does not keep the earlier 32 bytes: the
    // buffer ends up empty.
    EXPECT_THROW(buffer.Allocate(static_cast<size_t>(-1) / 2), CError);
    EXPECT_EQ(buffer.data, nullptr);
    // The buffer can be used again after the failure. Index 3 is the last of the four bytes.
    buffer.Allocate(4)[3] = 1;
    buffer.Free();
    EXPECT_EQ(buffer.data, nullptr);
}

TEST(Progress, NullMonitorAcceptsAnyOrderAndNeverCancels)
{
    IProgressMonitor* monitor = GetNullProgressMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor, GetNullProgressMonitor());
    // Step and SetOffsetPosition come before Begin, and Begin gets a total of zero, so the null
    // monitor may not depend on any setup.
    monitor->Step();
    monitor->SetOffsetPosition(9);
    monitor->Begin(0);
    monitor->SetPosition(0);
    monitor->SetStep(3);
    monitor->Step();
    EXPECT_FALSE(monitor->IsCancelled());
}

}  // namespace
