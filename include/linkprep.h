/*
 * linkprep: repairs fragment references in href values of HTML documents.
 *
 * Same conventions as webprep: the source is read whole, the target (which
 * may be the same path) is written completely or not at all; paths are
 * zero-terminated 8-bit strings; bytes are never decoded. The pass keeps its
 * state on its own call, so calls on different files may run in parallel.
 */
#ifndef LINKPREP_H
#define LINKPREP_H

#if defined(_WIN32)
#define LINKPREP_CALL __stdcall
#else
#define LINKPREP_CALL
#endif

#if defined(LINKPREP_BUILD) && !defined(_WIN32)
#define LINKPREP_API __attribute__((visibility("default")))
#else
#define LINKPREP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Turns every %23 inside an href value back into '#' when bit 0 of `options`
 * is set; with bit 0 clear the file is copied unchanged. An href value ends at
 * its second double quote. Returns 1 written, 0 not. */
LINKPREP_API int LINKPREP_CALL fChangeHTMLHrefString(const char* source, const char* target,
                                                     int options, int ignored);

#ifdef __cplusplus
}
#endif

#endif /* LINKPREP_H */
