// The piece as a Standard MIDI File: format 1, 384 ticks to the quarter
// note, as Play would send it at a tempo.
#pragma once

#include <cstdint>
#include <string>

// The last compose's piece, from the Composition and event lists 0 and 4:
// a first track with the title, the tempo, 4/4 and the key signature; then
// "Melody" (list 0, channel 0) and "Accompaniment" (list 4, the three
// voices merged on channel 1), each with its program changes and exactly
// the notes, velocities and order of its list, note-offs as note-ons of
// velocity 0. Read in track order, the two tracks give the words of the
// playback list in its order. tempo: quarter notes per minute.
std::string pieceAsSmf(std::int32_t tempo, const char* title);
