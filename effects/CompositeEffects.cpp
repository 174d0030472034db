// The table of the composite effects, entries 151 to 294: for each, the basic
// effect drawn in one half of the target, the basic effect drawn in the
// complementary half, and the percents at which the composite draws.
#include "effects/TransitionComposite.h"

namespace {

// Short names for the half codes so each row of the table fits on one line. In every row, the
// first effect's half is one of kLeft, kTop, kUpperLeft or kUpperRight. The second effect's half
// is always the complement declared just after it.
constexpr int kLeft = TRANSITION_HALF_LEFT;
// Used only as the second half, opposite kLeft. For example, row 151 draws effect 2 in the left
// half and effect 1 in the right.
constexpr int kRight = TRANSITION_HALF_RIGHT;
// Paired only with kBottom. For example, row 161 draws effect 19 in the top half and effect 18 in
// the bottom.
constexpr int kTop = TRANSITION_HALF_TOP;
// Used only as the second half, opposite kTop. Rows that swap their two effects, such as 163 and
// 164, keep the same top and bottom halves.
constexpr int kBottom = TRANSITION_HALF_BOTTOM;
// One of the two diagonal splits, always paired with kLowerRight. For example, row 199 draws
// effect 37 in the upper-left half and effect 35 in the lower-right.
constexpr int kUpperLeft = TRANSITION_HALF_UPPER_LEFT;
// Used only as the second half, opposite kUpperLeft.
constexpr int kLowerRight = TRANSITION_HALF_LOWER_RIGHT;
// The other diagonal split, always paired with kLowerLeft. For example, row 201 draws effect 37 in
// the upper-right half and effect 35 in the lower-left.
constexpr int kUpperRight = TRANSITION_HALF_UPPER_RIGHT;
// Used only as the second half, opposite kUpperRight.
constexpr int kLowerLeft = TRANSITION_HALF_LOWER_LEFT;

using enum TransitionRange;

} // namespace

// 254 repeats 253 (the table of routines also points both entries at the
// same routine).
const TransitionCompositeRow g_transitionComposites[TRANSITION_COMPOSITE_COUNT] = {
    // {first, its half, second, its half, active range}
    {2,   kLeft,       1,   kRight,      All},                // 151
    {1,   kLeft,       2,   kRight,      From50},             // 152
    {4,   kLeft,       3,   kRight,      All},                // 153
    {3,   kLeft,       4,   kRight,      From50},             // 154
    {5,   kLeft,       6,   kRight,      Below50},            // 155
    {6,   kLeft,       5,   kRight,      From50},             // 156
    {14,  kLeft,       15,  kRight,      Below50},            // 157
    {15,  kLeft,       14,  kRight,      From50},             // 158
    {17,  kLeft,       16,  kRight,      From50},             // 159
    {16,  kLeft,       17,  kRight,      Below50},            // 160
    {19,  kTop,        18,  kBottom,     All},                // 161
    {18,  kTop,        19,  kBottom,     From50},             // 162
    {2,   kTop,        1,   kBottom,     All},                // 163
    {1,   kTop,        2,   kBottom,     All},                // 164
    {4,   kTop,        3,   kBottom,     All},                // 165
    {3,   kTop,        4,   kBottom,     All},                // 166
    {5,   kTop,        6,   kBottom,     All},                // 167
    {6,   kTop,        5,   kBottom,     All},                // 168
    {14,  kTop,        15,  kBottom,     All},                // 169
    {15,  kTop,        14,  kBottom,     All},                // 170
    {17,  kTop,        16,  kBottom,     All},                // 171
    {16,  kTop,        17,  kBottom,     All},                // 172
    {19,  kLeft,       18,  kRight,      All},                // 173
    {18,  kLeft,       19,  kRight,      All},                // 174
    {21,  kTop,        20,  kBottom,     All},                // 175
    {20,  kTop,        21,  kBottom,     From50},             // 176
    {21,  kLeft,       20,  kRight,      All},                // 177
    {20,  kLeft,       21,  kRight,      From50},             // 178
    {22,  kTop,        23,  kBottom,     Below50},            // 179
    {23,  kTop,        22,  kBottom,     From50},             // 180
    {22,  kLeft,       23,  kRight,      All},                // 181
    {23,  kLeft,       22,  kRight,      All},                // 182
    {25,  kTop,        24,  kBottom,     All},                // 183
    {24,  kTop,        25,  kBottom,     All},                // 184
    {25,  kLeft,       24,  kRight,      All},                // 185
    {24,  kLeft,       25,  kRight,      All},                // 186
    {7,   kLeft,       8,   kRight,      All},                // 187
    {8,   kLeft,       7,   kRight,      All},                // 188
    {7,   kTop,        8,   kBottom,     All},                // 189
    {8,   kTop,        7,   kBottom,     All},                // 190
    {31,  kTop,        32,  kBottom,     Below50},            // 191
    {32,  kTop,        31,  kBottom,     From50},             // 192
    {31,  kLeft,       32,  kRight,      All},                // 193
    {32,  kLeft,       31,  kRight,      All},                // 194
    {34,  kTop,        33,  kBottom,     All},                // 195
    {33,  kTop,        34,  kBottom,     All},                // 196
    {34,  kLeft,       33,  kRight,      All},                // 197
    {33,  kLeft,       34,  kRight,      All},                // 198
    {37,  kUpperLeft,  35,  kLowerRight, All},                // 199
    {35,  kUpperLeft,  37,  kLowerRight, From50},             // 200
    {37,  kUpperRight, 35,  kLowerLeft,  All},                // 201
    {35,  kUpperRight, 37,  kLowerLeft,  All},                // 202
    {36,  kUpperRight, 38,  kLowerLeft,  All},                // 203
    {38,  kUpperRight, 36,  kLowerLeft,  From50},             // 204
    {36,  kUpperLeft,  38,  kLowerRight, All},                // 205
    {38,  kUpperLeft,  36,  kLowerRight, All},                // 206
    {41,  kUpperLeft,  39,  kLowerRight, All},                // 207
    {39,  kUpperLeft,  41,  kLowerRight, From50},             // 208
    {41,  kUpperRight, 39,  kLowerLeft,  All},                // 209
    {39,  kUpperRight, 41,  kLowerLeft,  All},                // 210
    {40,  kUpperRight, 42,  kLowerLeft,  All},                // 211
    {42,  kUpperRight, 40,  kLowerLeft,  From50},             // 212
    {40,  kUpperLeft,  42,  kLowerRight, All},                // 213
    {42,  kUpperLeft,  40,  kLowerRight, All},                // 214
    {43,  kUpperLeft,  45,  kLowerRight, All},                // 215
    {45,  kUpperLeft,  43,  kLowerRight, From50},             // 216
    {43,  kUpperRight, 45,  kLowerLeft,  All},                // 217
    {45,  kUpperRight, 43,  kLowerLeft,  All},                // 218
    {46,  kUpperRight, 44,  kLowerLeft,  All},                // 219
    {44,  kUpperRight, 46,  kLowerLeft,  From50},             // 220
    {46,  kUpperLeft,  44,  kLowerRight, All},                // 221
    {44,  kUpperLeft,  46,  kLowerRight, All},                // 222
    {58,  kLeft,       59,  kRight,      Below75},            // 223
    {59,  kLeft,       58,  kRight,      From25},             // 224
    {58,  kTop,        59,  kBottom,     All},                // 225
    {59,  kTop,        58,  kBottom,     All},                // 226
    {61,  kLeft,       60,  kRight,      Below25Or50To74},    // 227
    {60,  kLeft,       61,  kRight,      From25To49Or75},     // 228
    {61,  kTop,        60,  kBottom,     All},                // 229
    {60,  kTop,        61,  kBottom,     All},                // 230
    {66,  kLeft,       65,  kRight,      Below50},            // 231
    {65,  kLeft,       66,  kRight,      From50},             // 232
    {66,  kTop,        65,  kBottom,     All},                // 233
    {65,  kTop,        66,  kBottom,     All},                // 234
    {69,  kTop,        70,  kBottom,     Below75},            // 235
    {70,  kTop,        69,  kBottom,     From25},             // 236
    {69,  kLeft,       70,  kRight,      All},                // 237
    {70,  kLeft,       69,  kRight,      All},                // 238
    {72,  kTop,        71,  kBottom,     Below25Or50To74},    // 239
    {71,  kTop,        72,  kBottom,     From25To49Or75},     // 240
    {72,  kLeft,       71,  kRight,      All},                // 241
    {71,  kLeft,       72,  kRight,      All},                // 242
    {77,  kTop,        76,  kBottom,     Below50},            // 243
    {76,  kTop,        77,  kBottom,     From50},             // 244
    {77,  kLeft,       76,  kRight,      All},                // 245
    {76,  kLeft,       77,  kRight,      All},                // 246
    {80,  kUpperLeft,  83,  kLowerRight, Below50},            // 247
    {83,  kUpperLeft,  80,  kLowerRight, From40},             // 248
    {80,  kUpperRight, 83,  kLowerLeft,  All},                // 249
    {83,  kUpperRight, 80,  kLowerLeft,  All},                // 250
    {81,  kUpperRight, 82,  kLowerLeft,  Below50},            // 251
    {82,  kUpperRight, 81,  kLowerLeft,  From40},             // 252
    {81,  kUpperLeft,  82,  kLowerRight, All},                // 253
    {81,  kUpperLeft,  82,  kLowerRight, All},                // 254
    {89,  kUpperLeft,  86,  kLowerRight, All},                // 255
    {86,  kUpperLeft,  89,  kLowerRight, All},                // 256
    {89,  kUpperRight, 86,  kLowerLeft,  All},                // 257
    {86,  kUpperRight, 89,  kLowerLeft,  All},                // 258
    {87,  kUpperRight, 88,  kLowerLeft,  All},                // 259
    {88,  kUpperRight, 87,  kLowerLeft,  All},                // 260
    {87,  kUpperLeft,  88,  kLowerRight, All},                // 261
    {88,  kUpperLeft,  87,  kLowerRight, All},                // 262
    {110, kUpperLeft,  113, kLowerRight, Below50},            // 263
    {113, kUpperLeft,  110, kLowerRight, From50},             // 264
    {110, kUpperRight, 113, kLowerLeft,  All},                // 265
    {113, kUpperRight, 110, kLowerLeft,  All},                // 266
    {111, kUpperRight, 112, kLowerLeft,  Below50},            // 267
    {112, kUpperRight, 111, kLowerLeft,  From50},             // 268
    {111, kUpperLeft,  112, kLowerRight, All},                // 269
    {112, kUpperLeft,  111, kLowerRight, All},                // 270
    {124, kLeft,       123, kRight,      Below50},            // 271
    {123, kLeft,       124, kRight,      From50},             // 272
    {124, kTop,        123, kBottom,     All},                // 273
    {123, kTop,        124, kBottom,     All},                // 274
    {126, kTop,        125, kBottom,     Below50},            // 275
    {125, kTop,        126, kBottom,     From50},             // 276
    {126, kLeft,       125, kRight,      All},                // 277
    {125, kLeft,       126, kRight,      All},                // 278
    {128, kLeft,       129, kRight,      All},                // 279
    {129, kLeft,       128, kRight,      From50},             // 280
    {128, kTop,        129, kBottom,     All},                // 281
    {129, kTop,        128, kBottom,     All},                // 282
    {130, kLeft,       131, kRight,      All},                // 283
    {131, kLeft,       130, kRight,      From50},             // 284
    {130, kTop,        131, kBottom,     All},                // 285
    {131, kTop,        130, kBottom,     All},                // 286
    {132, kTop,        133, kBottom,     All},                // 287
    {133, kTop,        132, kBottom,     From50},             // 288
    {132, kLeft,       133, kRight,      All},                // 289
    {133, kLeft,       132, kRight,      All},                // 290
    {134, kTop,        135, kBottom,     All},                // 291
    {135, kTop,        134, kBottom,     From50},             // 292
    {134, kLeft,       135, kRight,      All},                // 293
    {135, kLeft,       134, kRight,      All},                // 294
};
