// Out-of-memory paths of the procedure lists: building a list and making the
// procedure of an entry answer their statuses and keep nothing.
#include <gtest/gtest.h>

#include <vector>

#include "ProcTestKit.h"
#include "renderer/system/AllocFailSweep.h"

namespace {

class ProcListOutOfMemory : public ProcFixture {
  protected:
    // A list of the texts, or null with everything given back.
    static ProcList* listOf(std::initializer_list<const char*> texts) {
        std::vector<char*> copies;
        for (const char* t : texts) {
            char* copy = newProcDesc(t);
            if (copy == nullptr) break;
            copies.push_back(copy);
        }
        ProcList* list = copies.size() == texts.size()
                             ? makeProcList(copies.data(), int32_t(copies.size()), nullptr, 0)
                             : nullptr;
        if (list == nullptr)
            for (char* copy : copies)
                freeBytes(copy);
        else
            takeObject(&list->header);
        return list;
    }

    ScopedProcClass phong_{"phong", testPhongOps()};
    ScopedProcClass lirp_{"lirp", testLirpOps()};
};

TEST_F(ProcListOutOfMemory, BuildingAList) {
    ProcList* list = nullptr;
    sweepAllocFailures(
        NO_MEMORY,
        [&] {
            list = listOf({"phong ka=1", "lirp blend=0.5", "phong"});
            return list != nullptr ? 0 : NO_MEMORY;
        },
        [&] {
            EXPECT_EQ(list->count, 3);
            releaseObject(&list->header);
        });
}

TEST_F(ProcListOutOfMemory, MakingTheProcedureOfAnEntry) {
    installCallback();
    // A callback that asks to stop gets the failure back with the abort bits;
    // one that forgives leaves the entry's procedure in its error state.
    struct Case {
        bool abort;
        ZvStatus expected;
    };
    const Case cases[] = {{true, TERMINATE | ERROR_CALLBACK_ABORT | ATTR_ERROR | NO_MEMORY},
                          {false, LINK_FAILURE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abort ? "aborting callback" : "forgiving callback");
        abort_ = c.abort;
        ProcList* list = nullptr;
        sweepAllocFailures(
            c.expected, [&] { list = listOf({"phong ka=0.5 kd=0.25"}); },
            [&] {
                int32_t needs = -1;
                Proc* proc = nullptr;
                const ZvStatus status = getProcByIdx(list, globals(), 0, 0, &needs, &proc);
                if (status != 0) releaseObject(&list->header);
                return status;
            },
            [&] { releaseObject(&list->header); });
    }
}

} // namespace
