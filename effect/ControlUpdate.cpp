#include "HalvexDelayAudioProcessor.h"

void HalvexDelayAudioProcessor::UpdateControls()
{
}
