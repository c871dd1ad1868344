// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioFormats.h"

#include <algorithm>
#include <cctype>

namespace vo3cli
{
    namespace
    {
        // The table is built on the first call and not changed afterwards, so the pointers into it
        // that the lookups below return stay valid until the program exits. Its order shows:
        // writableFormats() lists the names in it, and outputFormatOf() returns the first match.
        const std::vector<OutputFormat>& allOutputFormats()
        {
            // Entries that leave out the last list get empty sampleRates, which takesRate() reads
            // as any rate. The ogg and opus entries share a major format, so the lossy subtype is
            // what tells them apart.
            static const std::vector<OutputFormat> formats {
                { "wav",  SF_FORMAT_WAV,  0,                           { 8, 16, 24, 32 }, true,  false, { "wav", "wave" } },
                { "aiff", SF_FORMAT_AIFF, 0,                           { 8, 16, 24, 32 }, true,  false, { "aif", "aiff", "aifc" } },
                { "flac", SF_FORMAT_FLAC, 0,                           { 8, 16, 24 },     false, true,  { "flac" } },
                { "ogg",  SF_FORMAT_OGG,  SF_FORMAT_VORBIS,            {},                false, true,  { "ogg", "oga" } },
                { "opus", SF_FORMAT_OGG,  SF_FORMAT_OPUS,              {},                false, true,  { "opus" },
                  { 8000, 12000, 16000, 24000, 48000 } },
                { "mp3",  SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III,    {},                false, true,  { "mp3" },
                  { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 } },
            };
            return formats;
        }

        // Since bits is not 0 for these codecs, their Encoding counts as integer, and
        // AudioInput::read() keeps the decoded integers beside the floats.
        struct Codec
        {
            int subtype;
            int bits;   // what its samples decode to, exactly
            const char* name;
        };

        // Encodings other than plain integers and floats that libsndfile
        // reads and writes; kept as they are where the output holds them.
        constexpr Codec codecs[] {
            { SF_FORMAT_ULAW,         16, "mu-law" },
            { SF_FORMAT_ALAW,         16, "A-law" },
            { SF_FORMAT_IMA_ADPCM,    16, "IMA ADPCM" },
            { SF_FORMAT_MS_ADPCM,     16, "Microsoft ADPCM" },
            { SF_FORMAT_GSM610,       16, "GSM 6.10" },
            { SF_FORMAT_VOX_ADPCM,    16, "VOX ADPCM" },
            { SF_FORMAT_G721_32,      16, "G.721 ADPCM" },
            { SF_FORMAT_G723_24,      16, "G.723 ADPCM" },
            { SF_FORMAT_G723_40,      16, "G.723 ADPCM" },
            { SF_FORMAT_NMS_ADPCM_16, 16, "NMS ADPCM" },
            { SF_FORMAT_NMS_ADPCM_24, 16, "NMS ADPCM" },
            { SF_FORMAT_NMS_ADPCM_32, 16, "NMS ADPCM" },
            { SF_FORMAT_DWVW_12,      16, "DWVW" },
            { SF_FORMAT_DWVW_16,      16, "DWVW" },
            { SF_FORMAT_DWVW_24,      24, "DWVW" },
            { SF_FORMAT_DPCM_8,       8,  "DPCM" },
            { SF_FORMAT_DPCM_16,      16, "DPCM" },
        };

        // Null means plain integers, float or a lossy form. Encoding::describe() also passes 0,
        // which matches no entry.
        const Codec* codecOf (int subtype)
        {
            for (const auto& codec : codecs)
                if (codec.subtype == subtype)
                    return &codec;

            return nullptr;
        }
    }

    const OutputFormat* outputFormatFor (const std::string& nameOrExtension)
    {
        auto wanted = nameOrExtension;
        // The parameter is unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold for bytes outside ASCII.
        std::transform (wanted.begin(), wanted.end(), wanted.begin(), [] (unsigned char c) { return (char) std::tolower (c); });

        for (const auto& format : allOutputFormats())
            if (wanted == format.name || std::find (format.extensions.begin(), format.extensions.end(), wanted) != format.extensions.end())
                return &format;

        return nullptr;
    }

    // An Ogg file holding neither Vorbis nor Opus gets null, as does a container that is not in
    // the table, such as CAF.
    const OutputFormat* outputFormatOf (int sndfileFormat)
    {
        const auto major = sndfileFormat & SF_FORMAT_TYPEMASK;
        const auto subtype = sndfileFormat & SF_FORMAT_SUBMASK;

        for (const auto& format : allOutputFormats())
        {
            // The other RIFF-like containers count as WAV, so an RF64 or W64 input maps to the wav
            // entry.
            const auto sameMajor = format.major == major
                                || (format.major == SF_FORMAT_WAV && (major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64));

            // Formats that store samples exactly match on the container alone; a lossy one must
            // match the subtype too.
            if (sameMajor && (! format.isLossy() || format.lossySubtype == subtype))
                return &format;
        }

        return nullptr;
    }

    std::string writableFormats()
    {
        std::string names;
        const auto& formats = allOutputFormats();

        // The separator goes before each name: none at index 0, " or " at the last index, a comma
        // between. With six formats, index 5 gives " or mp3".
        for (size_t i = 0; i < formats.size(); ++i)
            names += std::string (i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + formats[i].name;

        return names;
    }

    std::string Encoding::describe() const
    {
        // The codec is tested first because it has bits as well: mu-law would otherwise be
        // described as "16-bit".
        if (const auto* kept = codecOf (codec))
            return kept->name;

        return isFloat() ? "32-bit float" : std::to_string (bits) + "-bit";
    }

    Encoding encodingOf (int sndfileFormat)
    {
        const auto subtype = sndfileFormat & SF_FORMAT_SUBMASK;

        // Both fields are filled, so that subtypeFor() can ask for the same codec again while bits
        // tells how its samples decode.
        if (const auto* codec = codecOf (subtype))
            return { codec->bits, codec->subtype };

        switch (subtype)
        {
            case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8:   return { 8 };
            case SF_FORMAT_PCM_16: case SF_FORMAT_ALAC_16:  return { 16 };
            case SF_FORMAT_PCM_24: case SF_FORMAT_ALAC_24:  return { 24 };
            case SF_FORMAT_PCM_32: case SF_FORMAT_ALAC_32:  return { 32 };
            default:                                        return {};   // float, or decoded from a lossy form
        }
    }

    // The result is not checked against the format: float in flac gives SF_FORMAT_FLOAT here, and
    // canWrite() is what rejects it.
    int subtypeFor (const OutputFormat& format, Encoding encoding)
    {
        // A lossy format has a single subtype, so the encoding is ignored.
        if (format.isLossy())
            return format.lossySubtype;

        if (encoding.codec != 0)
            return encoding.codec;

        switch (encoding.bits)
        {
            // WAV stores 8-bit samples unsigned, while AIFF and FLAC take them signed.
            case 8:  return format.major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
            case 16: return SF_FORMAT_PCM_16;
            case 24: return SF_FORMAT_PCM_24;
            case 32: return SF_FORMAT_PCM_32;
            default: return SF_FORMAT_FLOAT;
        }
    }

    // This asks libsndfile about the combination and opens nothing. The table's sampleRates are
    // not consulted; takesRate() does that.
    bool canWrite (const OutputFormat& format, Encoding encoding, int channels, int sampleRate)
    {
        SF_INFO info {};
        info.samplerate = sampleRate;
        info.channels = channels;
        info.format = format.major | subtypeFor (format, encoding);
        return sf_format_check (&info) != 0;
    }

    bool OutputFormat::takesRate (double rate) const
    {
        // The cast drops any fraction, so the rate is compared back: 44100.5 would find 44100 in
        // the list but is refused, since 44100.0 differs from it.
        return sampleRates.empty() || std::find (sampleRates.begin(), sampleRates.end(), (int) rate) != sampleRates.end()
                                          && (double) (int) rate == rate;
    }
}
