// Values for the options that have no useful default, so that every pass
// finds something to do on the generated documents: texts, and the option
// words of the pass that does nothing without them (every markup step on).
#pragma once

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "cli/passes.h"

namespace bench {

struct SampleText {
  const char* command;
  const char* option;
  const char* value;
};

inline const SampleText* SampleTexts(std::size_t& count) {
  static const SampleText kSamples[] = {
      {"delete-office-tag", "markup", "0x1ff"},
      {"delete-office-tag", "extra", "0x3"},
      {"delete-office-tag", "namespaces", "0x1f"},
      {"delete-style-property", "property", "font-size"},
      {"style-property-one-adjust", "property", "margin"},
      {"change-text-box-iframe", "alt", "Chart"},
      {"change-text-box-iframe", "src", "frame.htm"},
      {"change-file-name", "old", "a.files"},
      {"change-file-name", "new", "b.files"},
  };
  count = sizeof kSamples / sizeof kSamples[0];
  return kSamples;
}

// A side file for the passes that read one (the header and footer of a Word
// page, as Word saves them beside it).
inline const char kSideFile[] =
    "<html><body>\r\n<div style='mso-element:header' id=h1>\r\n<p class=MsoHeader>Report"
    "</p>\r\n</div>\r\n<div style='mso-element:footer' id=f1>\r\n<p class=MsoFooter>Page"
    "</p>\r\n</div>\r\n</body></html>\r\n";

inline void AddSampleTexts(const cli::Pass& pass, cli::Args& args) {
  std::size_t count = 0;
  const SampleText* samples = SampleTexts(count);
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(samples[i].command, pass.command) == 0) {
      const bool word = std::isdigit(static_cast<unsigned char>(samples[i].value[0]));
      if (word && !args.words.count(samples[i].option))
        args.words[samples[i].option] = std::strtoul(samples[i].value, nullptr, 0);
      else if (!word && !args.texts.count(samples[i].option))
        args.texts[samples[i].option] = samples[i].value;
    }
}

}  // namespace bench
