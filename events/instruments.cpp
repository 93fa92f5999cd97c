/*
 * Turns an instrument name into its MIDI program number by searching a fixed table. The number is
 * stored nowhere: it is the position itself, so the entries must keep their order, and moving one
 * changes the program it stands for. A search only reads the table. A name that is not found is
 * formatted into the shared messageBuffer, replacing what it held, and goes to reportError as a
 * fatal error.
 */
#include "events/events.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"

// General MIDI Level 1 sound set, program number = position.
constexpr std::array<const char*, 128> instrumentNames = {
    "acousticgrandpiano", "brightacousticpiano", "electricgrandpiano", "honkytonkpiano",  // 0
    "rhodespiano", "chorusedpiano", "harpsichord", "clavinet",
    "celesta", "glockenspiel", "musicbox", "vibraphone",                                 // 8
    "marimba", "xylophone", "tubularbells", "dulcimer",
    "hammondorgan", "percussiveorgan", "rockorgan", "churchorgan",                       // 16
    "reedorgan", "accordian", "harmonica", "tangoaccordian",
    "nylonstringguitar", "steelstringguitar", "jazzguitar", "cleanguitar",               // 24
    "mutedguitar", "overdriveguitar", "distortionguitar", "guitarharmonics",
    "acousticbass", "fingeredbass", "pickedbass", "fretlessbass",                        // 32
    "slapbass1", "slapbass2", "synthbass1", "synthbass2",
    "violin", "viola", "cello", "contrabass",                                            // 40
    "tremolostrings", "pizzicatostrings", "harp", "timpani",
    "stringensemble1", "stringensemble2", "synthstrings1", "synthstrings2",              // 48
    "choiraahs", "voiceoohs", "synthvox", "orchestrahit",
    "trumpet", "trombone", "tuba", "mutedtrumpet",                                       // 56
    "frenchhorn", "brasssection", "synthbrass1", "synthbrass2",
    "sopranosax", "altosax", "tenorsax", "baritonesax",                                  // 64
    "oboe", "englishhorn", "bassoon", "clarinet",
    "piccolo", "flute", "recorder", "panflute",                                          // 72
    "bottleblow", "shakuhachi", "whistle", "ocarina",
    "squarewave", "sawtoothwave", "synthcalliope", "chifferlead",                        // 80
    "charang", "solovox", "fifthsawwave", "bassandlead",
    "fantasia", "warmpad", "polysynth", "spacevoice",                                    // 88
    "bowedglass", "metalpad", "halopad", "sweeppad",
    "icerain", "soundtrack", "crystal", "atmosphere",                                    // 96
    "brightness", "goblins", "echodrops", "startheme",
    "sitar", "banjo", "shamisen", "koto",                                                // 104
    "kalimba", "bagpipe", "fiddle", "shanai",
    "tinklebell", "agogo", "steeldrums", "woodblock",                                    // 112
    "taiko", "melodictom1", "synthdrum", "reversecymbol",
    "guitarfretnoise", "breathnoise", "seashore", "bird",                                // 120
    "telephonering", "helicopter", "applause", "gunshot",
};
static_assert(std::size(instrumentNames) == 128);

// The match is exact: strcmp tells capitals from small letters and counts spaces, so "violin" is
// found while "Violin" or "vio lin" ends in the error.
std::int32_t programForInstrument(const char* name)
{
    // No name is no table entry; strcmp and %s would not survive a null.
    if (name == nullptr) name = "";
    // The index of the first equal entry is the result, between 0 and 127, so it fits a MIDI data
    // byte. For example "celesta" follows eight names and gives 8, and "violin" gives 40.
    for (std::size_t i = 0; i < instrumentNames.size(); ++i) {
        if (std::strcmp(name, instrumentNames[i]) == 0) return static_cast<std::int32_t>(i);
    }
    // The buffer bounds the name: a longer one is cut, never overrun.
    std::snprintf(messageBuffer.data(), messageBuffer.size(), "error instrument name %s\n", name);
    // The fixed words take 22 of the 127 characters that fit before the terminator, so a name of
    // up to 104 characters is shown whole with its newline; a longer one loses the newline first,
    // then its own end.
    reportError(messageBuffer.data(), 1);
    return -1;  // not reached: the report is fatal
}
