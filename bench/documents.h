// Generated documents in the shapes Office writes, for benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// A long Word report: style sheet, conditional comments, spans, tag line
// breaks, tables, headers and page breaks.
std::string WordReport(std::size_t size);
// A large Excel grid: class rules at line starts, many cells, empty trailing
// rows and columns.
std::string ExcelGrid(std::size_t size);
// A page of many images, each with its vector shape and text boxes.
std::string ImagePage(std::size_t size);

}  // namespace bench
