// The game's media table, handed to the media library by the scene set-up.
#pragma once

#include "media/MediaLibrary.h"

// 102 rows and the empty row that ends the table.
extern const SMediaEntry gameMediaTable[];
extern const int gameMediaTableRows;
