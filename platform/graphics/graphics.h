#pragma once

// The 2D graphics layer in one include: a page is recorded through a RecordingGraphics into a
// Metafile (EMF+ records, with EMF records too in a dual file), whose bytes are what an EMF file
// holds; PlayMetafile/RenderMetafile rasterise it with cairo; the writers save bitmaps as BMP,
// JPEG and TIFF; FontFamily and AddString turn installed fonts into path outlines.
#include "platform/graphics/bitmap.h"
#include "platform/graphics/drawing.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/fonts.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_writers.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/metafile_recorder.h"
#include "platform/graphics/path.h"
