#pragma once
// The format numbers of the text sources and targets of import and export, as the wizards, the
// engine's requests and the readers name them.
namespace recgrid {

enum TextFormat : int {
    kTextUnsupported = 0,
    kTextVersion10 = 17,  // Torvek text spot format 1.0 (coordinates in 1/10 arc second)
    kTextVersion20 = 18,  // Torvek text spot format 2.0 (coordinates in 1/256 arc second)
    kTextTabSeparated = 19,
    kTextCommaSeparated = 20,
};

}  // namespace recgrid
