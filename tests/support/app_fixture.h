// Builds the application record the way start-up does (the three start-up
// buffers, the extended-memory size) without the screen, and tears it down
// the way shutdown does. Also restores the conventional budget it found.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "app/startup.h"
#include "core/app_record.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "platform/host_memory.h"

class AppFixture : public testing::Test {
protected:
    void SetUp() override {
        // Memory reports and analysis stops through the message routine and
        // the shutdown, as the program's entry wires them.
        InstallStartUpHooks();
        budgetBefore = host::LowMemoryBudget();
        lowInUseBefore = host::LowMemoryInUse();
        gApp = StaticAppRecord();
        *gApp = AppRecord{};
        ASSERT_EQ(AllocGroup({Slot(gApp->eventQueue, 1024)}), 0);
        ASSERT_EQ(AllocGroup({Slot(gApp->moveDescriptors, 64)}), 0);
        ASSERT_EQ(AllocGroup({Slot(gApp->extHandleTable, 1024)}), 0);
        gApp->eventQueue[0] = 0xFFFF;
        gApp->wizardStep = 0;
        gApp->step2Verdict = kStep2Bad;
        gApp->freeExtKb = std::min<uint32_t>(ExtendedMemoryKb(), kMaxExtKb);
        SetExtSizeAtStartKb(gApp->freeExtKb);
    }

    void TearDown() override {
        ListFree(gApp->graphicsList);
        FreeGroup({gApp->moveDescriptors, gApp->messageIndex, gApp->eventQueue});
        ListFree(gApp->physicalDrives);
        ListFree(gApp->logicalDrives);
        ListFree(gApp->extBlocks);
        FreeGroup({gApp->extHandleTable});
        *gApp = AppRecord{};
        host::SetLowMemoryBudget(budgetBefore);
        EXPECT_EQ(host::LowMemoryInUse(), lowInUseBefore) << "conventional memory not given back";
    }

    // Leaves exactly `bytes` of the conventional budget unused.
    void LeaveLowMemory(size_t bytes) { host::SetLowMemoryBudget(host::LowMemoryInUse() + bytes); }

    size_t budgetBefore = 0;
    size_t lowInUseBefore = 0;
};
