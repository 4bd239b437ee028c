#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>
#include <vector>

namespace halvex::vst3host
{
/** A parameter's point as a host puts it into a block: the host may give them in any order, with
    any offset and any value (garbage included), and they reach the plug-in as given. */
struct Point
{
    Steinberg::Vst::ParamID id;
    int offset;
    double value;
};

/** One parameter's points in a block, in the order they were added. */
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    static constexpr int capacity = 1024;

    void Reset (Steinberg::Vst::ParamID newId) noexcept;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

    // Owned by the host, never by the plug-in: no reference counting.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::ParamID id = 0;
    Steinberg::int32 count = 0;
    std::array<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>, capacity> points {};
};

/** The queues of one block, in fixed storage made once: filling and clearing them allocates
    nothing, so that a benchmark of a block measures the plug-in. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    static constexpr int maxQueues = 32;

    ParameterChanges() : queues (maxQueues) {}

    void Clear() noexcept { count = 0; }

    /** Into the queue of its parameter, made for it if there is none; false when full. */
    bool Add (const Point& point);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return count; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<ParamValueQueue> queues;
    Steinberg::int32 count = 0;
};
} // namespace halvex::vst3host
