// Bitmap compression (-Z): character rasters in the encoding texc.pro reads.
#pragma once

struct CharRecord;

// Compresses a character's stored packet and sets CHAR_COMPRESSED.
void compress_char(CharRecord* record);
