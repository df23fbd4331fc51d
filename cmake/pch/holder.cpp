// The one source of a shared precompiled header's holder target (cmake/Torvek.cmake): the header
// is compiled for the targets that reuse it; this file adds nothing.
