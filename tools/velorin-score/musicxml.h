// The piece as a MusicXML 4.0 score (score-partwise, uncompressed): the
// melody on a treble staff, the accompaniment on a treble and a bass staff,
// every pitch spelled from the key, and the harmony as chord symbols and
// Roman numerals.
#pragma once

#include <cstdint>
#include <string>

// The last compose's piece from the Composition, at a tempo (quarter notes
// per minute), with title as its work title.
std::string pieceAsMusicXml(std::int32_t tempo, const char* title);
