/*
 * Starts an Xvfb server and keeps it while this object lives. Display numbers begin at one derived
 * from the PID and go up one at a time until a server reports ready or twenty have failed. Start
 * hands Xvfb a pipe as its descriptor 3 and reads back the number it writes there. Run and
 * Screenshot run programs with DISPLAY set to that name.
 */
#include "VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace halvex::test
{

VirtualDisplay::VirtualDisplay (const juce::File& log, const char* screenSize)
{
    // For example, PID 12345 gives 100 + 345 = 445, so numbers 445 to 464 are tried, stopping at
    // the first that sets name.
    for (int number = 100 + getpid() % 800, tries = 0; name.empty() && tries < 20; ++number, ++tries)
        Start (number, log, screenSize);
}

// Xvfb on :NUMBER writes the number to its descriptor 3 once it is ready, or exits if taken.
void VirtualDisplay::Start (int number, const juce::File& log, const char* screenSize)
{
    int pipe[2];

    if (pipe2 (pipe, O_CLOEXEC) != 0)
        return;

    xvfb = std::make_unique<BackgroundProgram> (std::vector<std::string> { HALVEX_XVFB, ":" + std::to_string (number), "-displayfd", "3",
                                                                           "-screen", "0", screenSize, "-nolisten", "tcp" },
                                                std::vector<std::pair<std::string, std::string>> {}, log, pipe[1]);
    // With the parent's write end closed, read returns end of file once Xvfb exits, so a taken
    // display ends the loop at once.
    close (pipe[1]);

    // It writes the number and the line's end apart, and dies if the pipe closes between them.
    std::string written;
    pollfd ready { pipe[0], POLLIN, 0 };
    char c = 0;

    // The loop ends on a 30-second silence, on end of file, or on the newline.
    while (poll (&ready, 1, 30000) == 1 && read (pipe[0], &c, 1) == 1 && c != '\n')
        written += c;

    close (pipe[0]);

    // Without a newline, or with nothing before it, the attempt is dropped and name stays empty
    // for the next try.
    if (c == '\n' && ! written.empty())
        name = ":" + written;
    else
        xvfb.reset();
}

RunResult VirtualDisplay::Run (const std::vector<std::string>& arguments) const
{
    return RunProgram (arguments, { { "DISPLAY", name } });
}

juce::Image VirtualDisplay::Screenshot (const std::string& window, const ScratchFolder& scratch) const
{
    const auto shot = scratch / "shot.png";
    const auto command = std::string (HALVEX_XWD) + " -silent -id " + window + " | " + HALVEX_XWDTOPNM + " 2>/dev/null | " + HALVEX_PNMTOPNG
                       + " > '" + PathOf (shot) + "'";
    Run ({ "/bin/sh", "-c", command });
    return juce::ImageFileFormat::loadFrom (shot);
}

juce::Image Snapshot (const juce::String& settings, const ScratchFolder& scratch)
{
    const auto state = scratch / "settings.xml";
    state.replaceWithText ("<settings " + settings + "/>");
    RunProgram ({ HALVEX_SNAPSHOT, scratch.Path ("snapshot.png"), "--state", PathOf (state) });
    return juce::ImageFileFormat::loadFrom (scratch / "snapshot.png");
}

} // namespace halvex::test
