// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

//==============================================================================
/** An on/off parameter that only ever holds 0 or 1.

    A host may write any fraction to a switch. JUCE's AudioParameterBool keeps
    such a fraction as it is, while its saved and audible value is the rounded
    one, so a restore can leave it holding something the project never saved.
    This switch rounds what it is given at once, by the rule the audio path and
    the editor read it with (on above one half): what is heard, shown, saved
    and restored is always the same value.
*/
class SwitchParameter : public juce::RangedAudioParameter
{
public:
    SwitchParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool isOnByDefault)
        : RangedAudioParameter (parameterId, parameterName),
          value (isOnByDefault ? 1.0f : 0.0f),
          defaultValue (isOnByDefault ? 1.0f : 0.0f)
    {
    }

    static float rounded (float newValue) noexcept { return newValue > 0.5f ? 1.0f : 0.0f; }

    float getValue() const override { return value; }
    void setValue (float newValue) override { value = rounded (newValue); }
    float getDefaultValue() const override { return defaultValue; }

    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }

    juce::String getText (float normalisedValue, int) const override
    {
        return rounded (normalisedValue) > 0.5f ? TRANS ("On") : TRANS ("Off");
    }

    float getValueForText (const juce::String& text) const override
    {
        const auto word = text.trim().toLowerCase();

        if (word == TRANS ("on") || word == TRANS ("yes") || word == TRANS ("true"))
            return 1.0f;

        if (word == TRANS ("off") || word == TRANS ("no") || word == TRANS ("false"))
            return 0.0f;

        return text.getIntValue() != 0 ? 1.0f : 0.0f;
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    // No snapping interval: a plain value restored from a state reaches
    // setValue as it is, and is rounded there by the one rule.
    const juce::NormalisableRange<float> range { 0.0f, 1.0f };
    std::atomic<float> value;
    const float defaultValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};
