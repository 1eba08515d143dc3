// Reading description lists from the application through its callbacks.
#include "renderer/procs/ReadAppLists.h"

#include <cstring>

#include "renderer/core/InstMarker.h"
#include "renderer/core/InstanceApp.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/ProcMemory.h"

namespace {

// Answers of the application's callbacks.
constexpr int32_t kDelivered = 0;
constexpr int32_t kAbort = -1;

// Entries and groups are addressed in 16 bits, so a list holds no more.
constexpr int32_t kMaxCollected = INT16_MAX;

// Grows a counted array in steps of APP_LIST_GROWTH until it holds needed
// elements; false when memory runs out (the array is then unchanged).
template <typename T> bool grow(T*& array, int32_t& capacity, int32_t used, int32_t needed) {
    if (needed <= capacity) return true;
    const int32_t steps = (needed + APP_LIST_GROWTH - 1) / APP_LIST_GROWTH;
    const int32_t bigger = steps * APP_LIST_GROWTH;
    auto* grown = static_cast<T*>(procAlloc(sizeof(T) * static_cast<size_t>(bigger)));
    if (grown == nullptr) return false;
    if (used > 0) std::memcpy(grown, array, sizeof(T) * static_cast<size_t>(used));
    procFree(array);
    array = grown;
    capacity = bigger;
    return true;
}

// The texts and group starts of the batches read so far. Whatever it still
// owns when it goes (everything, unless a list took the texts) is freed.
class Collected {
  public:
    Collected() = default;
    ~Collected();
    Collected(const Collected&) = delete;
    Collected& operator=(const Collected&) = delete;

    // Copies a batch in; INVALID_ARGUMENT for a malformed one, NO_MEMORY when
    // memory runs out or the list could not hold it.
    ZvStatus add(const AppDescBatch& batch);

    // A list of what was collected, which takes the texts over; null when
    // memory runs out (the texts then stay here).
    ProcList* makeList();

  private:
    char** texts_ = nullptr;
    int32_t textCount_ = 0;
    int32_t textCapacity_ = 0;
    int16_t* starts_ = nullptr;
    int32_t startCount_ = 0;
    int32_t startCapacity_ = 0;
    int32_t batches_ = 0;
    bool firstHadStarts_ = false;
};

Collected::~Collected() {
    for (int32_t i = 0; i < textCount_; ++i)
        procFree(texts_[i]);
    procFree(texts_);
    procFree(starts_);
}

// The batch's group starts count from the texts collected before it; a batch
// without any opens one group at that offset. A null text stays an entry
// without a description.
ZvStatus Collected::add(const AppDescBatch& batch) {
    if (batch.count < 0 || batch.groupCount < 0 || (batch.count > 0 && batch.texts == nullptr) ||
        (batch.groupCount > 0 && batch.groupStarts == nullptr))
        return INVALID_ARGUMENT;
    const int32_t newStarts = batch.groupCount > 0 ? batch.groupCount : 1;
    if (batch.count > kMaxCollected - textCount_ || newStarts > kMaxCollected - startCount_)
        return NO_MEMORY;
    if (!grow(texts_, textCapacity_, textCount_, textCount_ + batch.count) ||
        !grow(starts_, startCapacity_, startCount_, startCount_ + newStarts))
        return NO_MEMORY;
    const int16_t offset = static_cast<int16_t>(textCount_);
    for (int32_t i = 0; i < batch.count; ++i) {
        const char* text = batch.texts[i];
        char* copy = newProcDesc(text);
        if (copy == nullptr && text != nullptr) return NO_MEMORY;
        texts_[textCount_++] = copy;
    }
    if (batch.groupCount == 0) {
        starts_[startCount_++] = offset;
    } else {
        for (int32_t i = 0; i < batch.groupCount; ++i)
            starts_[startCount_++] = static_cast<int16_t>(batch.groupStarts[i] + offset);
    }
    if (batches_ == 0) firstHadStarts_ = batch.groupCount > 0;
    ++batches_;
    return 0;
}

// A single batch without group starts makes a list without any.
ProcList* Collected::makeList() {
    const bool ungrouped = batches_ == 1 && !firstHadStarts_;
    ProcList* list = makeProcList(texts_, textCount_, ungrouped ? nullptr : starts_,
                                  ungrouped ? 0 : startCount_);
    if (list != nullptr) textCount_ = 0;
    return list;
}

// The three callbacks of one list.
struct ListCallbacks {
    AppCallback begin;
    AppCallback next;
    AppCallback end;
};

// Reads one list; it stays null when begin declines. Each delivered batch is
// handed back to the application, also one that could not be taken in.
ZvStatus readList(const Renderer* renderer, const InstMarker* instance,
                  const ListCallbacks& callbacks, ProcList** list) {
    *list = nullptr;
    void* const app = renderer->appPointer;
    void* const object = instance->appNode;
    const int32_t begun = callbacks.begin(app, object, nullptr);
    if (begun == kAbort) return TERMINATE;
    if (begun != kDelivered) return 0;
    Collected collected;
    for (;;) {
        AppDescBatch batch = {};
        const int32_t answer = callbacks.next(app, object, &batch);
        if (answer == kAbort) return TERMINATE;
        if (answer != kDelivered) break;
        const ZvStatus status = collected.add(batch);
        const int32_t ended = callbacks.end(app, object, &batch);
        if (status != 0) return status;
        if (ended == kAbort) return TERMINATE;
    }
    *list = collected.makeList();
    return *list != nullptr ? 0 : NO_MEMORY;
}

// Puts a new list in an instance slot with one reference, giving the old one back.
void installList(ProcList*& slot, ProcList* list) {
    takeObject(&list->header);
    if (slot != nullptr) releaseObject(&slot->header);
    slot = list;
}

// The instance readers are registered with the renderer core at load.
[[maybe_unused]] const bool kRegistered = [] {
    InstListReaders readers{};
    readers.readLights = getLights;
    readers.readSurfaces = getAttrs;
    setInstListReaders(readers);
    return true;
}();

} // namespace

// The two lists of an instance.
ZvStatus getAttrs(Renderer* renderer, InstMarker* instance) {
    ProcList* list = nullptr;
    const ListCallbacks callbacks = {renderer->attrBegin, renderer->attrNext, renderer->attrEnd};
    const ZvStatus status = readList(renderer, instance, callbacks, &list);
    if (status != 0 || list == nullptr) return status;
    installList(instance->surfaceList, list);
    return 0;
}

// The render-time light list is built by the light-list module through the
// shading hook, which answers 0 while that module is not registered.
ZvStatus getLights(Renderer* renderer, InstMarker* instance) {
    ProcList* list = nullptr;
    const ListCallbacks callbacks = {renderer->lightBegin, renderer->lightNext, renderer->lightEnd};
    const ZvStatus status = readList(renderer, instance, callbacks, &list);
    if (status != 0 || list == nullptr) return status;
    installList(instance->lightDescs, list);
    if ((renderer->flags & RENDERER_FLAG_CULL) != 0)
        return shadingHooks().setupInstRTLL(renderer, instance);
    return 0;
}
