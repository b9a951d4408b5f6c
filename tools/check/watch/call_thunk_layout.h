/* Where the checking routine (call_thunk_*.S) keeps what it set and found
 * around one export call: slots of one machine word each in
 * chatterwick_thunk_state, shared by the assembly and by call_thunk.cpp. */
#pragma once

#if defined(__x86_64__)
#define THUNK_WORD 8
#else
#define THUNK_WORD 4
#endif

#define THUNK_SENT 0          /* the callee-saved registers as set before the call (8 slots) */
#define THUNK_RETURNED 8      /* the same registers on return (8 slots) */
#define THUNK_OWN_SP 16       /* the routine's own stack pointer, to come back to */
#define THUNK_SP_AT_CALL 17   /* the stack pointer at the call instruction */
#define THUNK_SP_AFTER 18     /* the stack pointer on return */
#define THUNK_FLAGS 19        /* the flags on return (the direction flag among them) */
#define THUNK_CW_BEFORE 20    /* the x87 control word the call is made with (low 16 bits) */
#define THUNK_CW_AFTER 21     /* and on return */
#define THUNK_MXCSR_BEFORE 22 /* MXCSR the call is made with (low 32 bits) */
#define THUNK_MXCSR_AFTER 23  /* and on return */
#define THUNK_OWN_CW 24       /* the caller's own x87 control word, put back */
#define THUNK_OWN_MXCSR 25    /* and its own MXCSR */
#define THUNK_XMM_SENT 26     /* Microsoft x64: xmm6-xmm15 as set (16 bytes each) */
/* ... and on return, 160 bytes further */
#define THUNK_XMM_BYTES 160

#define THUNK_SLOT(slot) (chatterwick_thunk_state + (slot)*THUNK_WORD)
