#!/bin/sh
# Writes the sample TAD records of this directory.  Each file is what a
# BTRON file's main TAD record holds: 16-bit words, low byte first.
# Run it from anywhere: sh samples/make-samples.sh
set -e
cd "$(dirname "$0")"

# Writes each argument, a 16-bit number, as two bytes, low byte first.
words() {
  for w in "$@"; do
    printf "\\$(printf %o $((w & 0xFF)))\\$(printf %o $((w >> 8 & 0xFF)))"
  done
}

# segments25.tad: 25 words, four segments with two character words
# between the text and the font segment.
{
  words 0xFFE0 0x0004 0x0000 0x0122
  words 0xFFE1 0x0018 0 0 0x0280 0x01E0 0 0 0x0280 0x01E0 0xFF88 0xFF88 0x0021 0
  words 0x2341 0x2342
  words 0xFFA2 0x0002 0x0010
  words 0xFFE2 0x0000
} > segments25.tad

# image_rows: the pixels of a 256 x 256 grey ramp, one byte per pixel.
image_rows() {
  row=
  i=0
  while [ $i -lt 256 ]; do
    row="$row\\$(printf %o $i)"
    i=$((i + 1))
  done
  y=0
  while [ $y -lt 256 ]; do
    printf "$row"
    y=$((y + 1))
  done
}

# document.tad: a short Japanese text document with management
# information, font and character-spacing segments, a figure of two
# primitives and a 256 x 256 image whose length takes the long form.
{
  words 0xFFE0 0x0004 0x0000 0x0122                       # management information
  words 0xFFE1 0x0018 0 0 0x0280 0x01E0 0 0 0x0280 0x01E0 \
        0xFF88 0xFF88 0x0021 0                            # text: view, draw area, units, language
  words 0xFFA2 0x0006 0x0300 0x0010 0x0010                # font
  words 0x2342 0x2354 0x2352 0x234F 0x234E 0x244E 0x4A38 0x3D71  # ＢＴＲＯＮの文書
  words 0xFFA3 0x0004 0x0001 0x0002                       # character spacing
  words 0x2447 0x2439 0x2123 0x000A                       # です。
  words 0x467C 0x4B5C 0x386C 0x244E 0x4A38 0x2448 0x3F5E 0x2127 0x000A  # 日本語の文と図：
  words 0xFFE3 0x0018 0 0 0x00C8 0x0064 0 0 0x00C8 0x0064 \
        0xFF88 0xFF88 0 0                                 # figure
  words 0xFFB0 0x000E 0x0100 0x0001 0 0x0008 0x0008 0x00C0 0x005C  # rectangle
  words 0xFFB0 0x000C 0x0300 0x0001 0x0010 0x0050 0x00B8 0x0014     # line
  words 0xFFE4 0x0000                                     # end of figure
  words 0x3C4C 0x3F3F 0x000A                              # 写真
  words 0xFFE5 0xFFFF 0x0020 0x0001                       # image, 0x10020 bytes
  words 0 0 0x0100 0x0100 0 0 0x0100 0x0100 0xFF88 0xFF88 0x0008 0 0 0 0 0
  image_rows
  words 0x3D2A 0x246F 0x246A                              # 終わり
  words 0xFFE2 0x0000                                     # end of text
} > document.tad

# truncated.tad: a record cut short inside its text segment's data.
words 0xFFE0 0x0004 0x0000 0x0122 0xFFE1 0x0018 0 0 0x0280 0x01E0 > truncated.tad

# empty.tad: a record of no bytes.
: > empty.tad
