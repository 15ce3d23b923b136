#pragma once

// The delimited-text format: encodings and dialect detection, loading, reading and writing.
#include "text/CSVDialect.h"
#include "text/CSVEncoding.h"
#include "text/CSVLoader.h"
#include "text/CSVReader.h"
#include "text/CSVWriter.h"
#include "text/TextEncoding.h"
