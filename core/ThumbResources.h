#pragma once
// The built-in placeholder bitmaps ("THUMB" 338 and 345 to 355): 32 x 32,
// 16-colour Windows bitmap files, drawn by the program itself. The picture
// views pick one per media type: 338 ASF, 345 AVI, 346 BMP, 347 GIF,
// 348 MOV, 349 JPG, 350 MPG, 351 PCX, 352 PNG, 353 RM, 354 TIF; 355 is a
// picture without a name.
#include <string>

// The bitmap file of a placeholder id, or null for an unknown id.
const std::string* ThumbResource(int id);
