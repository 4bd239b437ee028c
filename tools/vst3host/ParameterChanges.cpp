/*
 * Holds the parameter changes a host hands to a plug-in for one block, in fixed storage. Add
 * routes each point by parameter id into at most 32 queues, and each queue holds up to 1024 points
 * in the order they were added. Clearing only zeroes counts, so refilling reuses slots without
 * allocating. Neither type counts references.
 */
#include "ParameterChanges.h"

namespace halvex::vst3host
{
using namespace Steinberg;

namespace
{
template <typename Interface>
tresult QueryOwn (Interface* self, const TUID wanted, const TUID own, void** object)
{
    // Answers both its own id and FUnknown's with the object itself, since there is no count to
    // raise.
    if (FUnknownPrivate::iidEqual (wanted, own) || FUnknownPrivate::iidEqual (wanted, FUnknown_iid))
    {
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}
} // namespace

void ParamValueQueue::Reset (Vst::ParamID newId) noexcept
{
    id = newId;
    // Old points stay in the array; count alone bounds what getPoint reads.
    count = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    offset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    // Full at 1024 points, so the point is refused.
    if (count == capacity)
        return kResultFalse;
    index = count++;
    points[(size_t) index] = { offset, value };
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID iid, void** object)
{
    return QueryOwn<Vst::IParamValueQueue> (this, iid, Vst::IParamValueQueue_iid, object);
}

bool ParameterChanges::Add (const Point& point)
{
    int32 index = 0, pointIndex = 0;
    auto* queue = addParameterData (point.id, index);
    // False when 32 other ids hold every queue, or this id's queue is full.
    return queue != nullptr && queue->addPoint (point.offset, point.value, pointIndex) == kResultTrue;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // Linear search keeps one queue per id: a second point for an id joins its existing queue.
    for (index = 0; index < count; ++index)
        if (queues[(size_t) index].getParameterId() == id)
            return &queues[(size_t) index];

    if (count == maxQueues)
        return nullptr;
    index = count++;
    queues[(size_t) index].Reset (id);
    return &queues[(size_t) index];
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** object)
{
    return QueryOwn<Vst::IParameterChanges> (this, iid, Vst::IParameterChanges_iid, object);
}
} // namespace halvex::vst3host
