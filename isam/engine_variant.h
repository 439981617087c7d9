// Which of the engine's two builds a translation unit belongs to. The engine
// is built twice from one tree: TOBRAX_SHARED_ACCESS=1 gives the
// shared-access variant (TOBRAXM), 0 the single-user variant (TOBRAXS).
//
// The engine's state and operations live in an inline namespace named for
// the variant, so that the two builds can be linked into one program (the
// lookup explanation of tobrax-inspect runs either) while every caller names
// them unqualified, as the one engine of its process. The plain records and
// the on-disk formats are the same in both and stay outside it; so do the
// fatal-stop hooks, which a program supplies once for both.
#pragma once

#ifndef TOBRAX_SHARED_ACCESS
#error "TOBRAX_SHARED_ACCESS must be defined to 0 or 1"
#endif

#if TOBRAX_SHARED_ACCESS
#define TOBRAX_ENGINE_VARIANT shared_access_engine
#else
#define TOBRAX_ENGINE_VARIANT single_user_engine
#endif
