#pragma once

#include <stdexcept>

namespace halvex::host
{

/** A failure the host reports to its user in one line. */
struct HostError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace halvex::host
