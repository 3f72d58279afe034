// `webprep publish`: runs a recipe over documents and folders of documents.
#pragma once

namespace cli {

int PublishCommand(int argc, char** argv);

}  // namespace cli
