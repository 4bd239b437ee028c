/*
 * Test helpers that launch the built halvex command and other programs as child processes, read
 * back what they wrote, and compare audio. Spawn is the one launcher: it builds argv and a merged
 * environment, sends stdout and stderr to files through posix_spawn file actions, and returns the
 * child's PID or 0. RunProgram waits for that child and then reads the captured files.
 * BackgroundProgram keeps the PID and collects the child later through Reaped, which sets pid to 0
 * once waitpid has reaped it. The audio helpers read and write files through JUCE formats, and
 * BitIdentical compares buffers bit for bit.
 */
#include "E2eHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is the process's own list of NAME=VALUE strings, ended by a null pointer. It is declared
// here so EnvironmentWith can walk it.
extern char** environ;

namespace halvex::test
{
namespace
{
std::string ReadWhole (const juce::File& file)
{
    // loadFileAsString gives an empty string for a missing or unreadable file, so a failed capture
    // shows up as empty out or err rather than as an error.
    return file.loadFileAsString().toStdString();
}

/** The test's own environment, with `environment` added or overriding, as NAME=VALUE. */
std::vector<std::string> EnvironmentWith (const std::vector<std::pair<std::string, std::string>>& environment)
{
    std::vector<std::string> variables;

    // The walk stops at the null pointer that ends environ.
    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry (*variable);
        // The prefix test includes the equals sign, so an override of PATH drops an inherited
        // PATH=... entry but keeps PATHEXT=....
        const auto overridden = std::any_of (environment.begin(), environment.end(),
                                             [&] (const auto& e) { return entry.rfind (e.first + "=", 0) == 0; });
        if (! overridden)
            variables.push_back (entry);
    }

    // Overrides go after the kept entries, so each overridden name appears once, as long as
    // `environment` itself holds no duplicate names.
    for (const auto& [name, value] : environment)
        variables.push_back (name + "=" + value);

    return variables;
}

/** Starts a program with its standard output and error going to files, and `descriptor3` and
    `input`, when given, as its file descriptor 3 and its standard input; 0 when it could not be
    started.
*/
pid_t Spawn (const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& environment,
             const juce::File& out, const juce::File& err, int descriptor3 = -1, int input = -1)
{
    // variables must outlive the spawn call, because every envp pointer points into one of its
    // strings.
    const auto variables = EnvironmentWith (environment);
    std::vector<char*> argv, envp;

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    for (const auto& variable : variables)
        envp.push_back (const_cast<char*> (variable.c_str()));

    // Both arrays end with a null pointer, which is how the child finds the end of argv and of its
    // environment.
    argv.push_back (nullptr);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // File actions run in the child before the program starts, so the parent's own descriptors
    // stay as they were. O_TRUNC empties a file left from an earlier run.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // When both streams go to one file, stderr is duplicated from stdout instead of opening the
    // file twice. The two then share one file offset, so their writes interleave rather than
    // overwrite each other.
    if (err == out)
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // A negative value means no descriptor was given. Otherwise it is duplicated onto descriptor 3
    // in the child only, so the parent's copy stays open for the caller.
    if (descriptor3 >= 0)
        posix_spawn_file_actions_adddup2 (&actions, descriptor3, 3);

    if (input >= 0)
        posix_spawn_file_actions_adddup2 (&actions, input, STDIN_FILENO);

    pid_t child = 0;

    // posix_spawnp searches PATH when argv[0] has no slash. A non-zero return means no child was
    // created, and 0 is the failure value callers test, since a real child PID is never 0.
    if (posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child = 0;

    posix_spawn_file_actions_destroy (&actions);
    return child;
}
} // namespace

RunResult RunProgram (const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment)
{
    // The child's two streams are captured here. The temporary files are read below and deleted
    // when these objects go out of scope.
    const juce::TemporaryFile outFile, errFile;

    RunResult result;

    if (const auto child = Spawn (arguments, environment, outFile.getFile(), errFile.getFile()); child != 0)
    {
        int status = 0;

        // exitCode stays -1 when the program could not start or ended by a signal, because only a
        // WIFEXITED status is copied.
        if (waitpid (child, &status, 0) == child && WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
    }

    // Both files are read whatever the outcome, so a failed start still gives a RunResult with
    // whatever the files hold.
    result.out = ReadWhole (outFile.getFile());
    result.err = ReadWhole (errFile.getFile());
    return result;
}

//==============================================================================
BackgroundProgram::BackgroundProgram (const std::vector<std::string>& arguments,
                                      const std::vector<std::pair<std::string, std::string>>& environment,
                                      const juce::File& log, int descriptor3, int input)
    : pid (Spawn (arguments, environment, log, log, descriptor3, input))
{
}

BackgroundProgram::~BackgroundProgram()
{
    // Stopping here means no child outlives its test object, even when an assertion ends the test
    // early.
    Stop();
}

bool BackgroundProgram::IsRunning()
{
    // A check can itself reap an ended child, so a call may set pid to 0 and record exitStatus.
    return pid != 0 && ! Reaped (WNOHANG);
}

int BackgroundProgram::Stop()
{
    // Once the child has been reaped, pid is 0 and the stored status is returned, so repeated
    // calls, including the destructor's, do nothing more.
    if (pid == 0)
        return exitStatus;

    if (! Reaped (WNOHANG))
    {
        // SIGINT comes first so the program has a chance to shut down by itself.
        kill (pid, SIGINT);

        // This polls up to 100 times with 100 ms sleeps, about ten seconds in all, and stops as
        // soon as Reaped succeeds.
        for (int i = 0; i < 100 && ! Reaped (WNOHANG); ++i)
            juce::Thread::sleep (100);

        // A non-zero pid means polling never reaped the child. SIGKILL is then sent, and a
        // blocking wait (options 0) collects it.
        if (pid != 0)
        {
            kill (pid, SIGKILL);
            Reaped (0);
        }
    }

    return exitStatus;
}

bool BackgroundProgram::Reaped (int options)
{
    int status = 0;

    // Any other result leaves pid and exitStatus untouched: 0 from a WNOHANG wait while the child
    // still runs, or -1 on error.
    if (waitpid (pid, &status, options) != pid)
        return false;

    // A child ended by a signal, including the SIGKILL sent by Stop, records -1.
    exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    pid = 0;
    return true;
}

RunResult RunHalvex (const std::vector<std::string>& arguments)
{
    // The built binary's full path becomes argv[0], followed by the caller's arguments.
    std::vector<std::string> command { halvexBinary.getFullPathName().toStdString() };
    command.insert (command.end(), arguments.begin(), arguments.end());
    return RunProgram (command);
}

//==============================================================================
ScratchFolder::ScratchFolder()
{
    // folder's initializer only picks a fresh path in the temporary directory; this call turns
    // that path into a directory.
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    // Everything a test wrote inside the folder goes with it.
    folder.deleteRecursively();
}

juce::StringArray ScratchFolder::FileNames() const
{
    juce::StringArray names;

    // Only direct children are listed, both files and directories.
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());

    // The names are sorted case-sensitively (ignoreCase false), so tests can compare them with a
    // fixed list whatever order the file system returns.
    names.sort (false);
    return names;
}

//==============================================================================
Audio ReadAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    // Registering the basic formats lets one createReaderFor call open the rendered WAV, AIFF and
    // FLAC files.
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    Audio audio;

    // A file with no reader gives a 0 x 0 buffer with rate and bits left at 0, which tests catch
    // by checking the sample count.
    if (reader == nullptr)
        return audio;

    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The whole file is read from its start into a buffer sized to its channel count and length.
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    return audio;
}

void WriteTestInput (const juce::File& file, int numChannels, double sampleRate, double seconds)
{
    // The length is seconds times rate, rounded: 0.5 s at 44100 gives 22050 samples.
    juce::AudioBuffer<float> samples (numChannels, juce::roundToInt (seconds * sampleRate));
    // A fixed seed makes the noise identical on every call, so renders of the same input can be
    // compared bit for bit.
    juce::Random random (7);

    for (int i = 0; i < samples.getNumSamples(); ++i)
    {
        const auto t = i / sampleRate;
        // A 20 ms noise burst starts every 250 ms. For example, t = 0.26 gives t mod 0.25 = 0.01,
        // which is inside a burst, while t = 0.30 gives 0.05, which is silent. Each sample draws
        // noise once, and all channels share it.
        const auto burst = std::fmod (t, 0.25) < 0.02 ? 0.8f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
        const auto tone = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t);

        for (int channel = 0; channel < numChannels; ++channel)
            samples.setSample (channel, i, burst + (channel == 0 ? tone : -tone));
    }

    // FileOutputStream writes at the end of an existing file, so the old file is removed first to
    // start empty.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // 32 bits in a JUCE WAV writer gives floating-point samples, matching the float buffer
    // exactly.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                          (unsigned int) numChannels, 32, {}, 0));
    // ASSERT_NE ends this void function at once when no writer could be made.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

::testing::AssertionResult BitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return ::testing::AssertionFailure() << a.getNumChannels() << " x " << a.getNumSamples() << " against "
                                             << b.getNumChannels() << " x " << b.getNumSamples();

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (a.getReadPointer (channel) + i, b.getReadPointer (channel) + i, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << channel << " differs first at sample " << i << ": "
                                                     << a.getSample (channel, i) << " against " << b.getSample (channel, i);

    return ::testing::AssertionSuccess();
}

std::unique_ptr<juce::XmlElement> ReadSavedState (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    // getXmlFromBinary expects JUCE's binary-wrapped XML and gives null for bytes in any other
    // form.
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}

} // namespace halvex::test
