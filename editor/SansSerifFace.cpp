#include "SansSerifFace.h"

namespace SansSerifFace
{

namespace
{
    // Nearest first: Helvetica itself, its URW clone (Debian's fonts-urw-base35, old and new
    // names), its TeX and GNU clones, then the Arial-metric faces, which share its widths.
    const char* const standIns[] { "Helvetica", "Nimbus Sans", "Nimbus Sans L", "TeX Gyre Heros",
                                   "FreeSans", "Liberation Sans", "Arimo" };
} // namespace

bool IsInstalled (const juce::String& family)
{
    const juce::Font font (juce::FontOptions (family, 16.0f, juce::Font::plain));
    return juce::Typeface::createSystemTypefaceFor (font) != nullptr;
}

juce::String Choose (const IsInstalledFunction& isInstalled)
{
    if (isInstalled (wanted))
        return wanted;

    for (const auto* family : standIns)
        if (isInstalled (family))
            return family;

    return {};
}

} // namespace SansSerifFace
