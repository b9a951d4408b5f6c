/* The checking routine for i686 cdecl (32-bit Windows): calls the export
 * with ebx, esi, edi and ebp set to known values, the host's x87 control
 * word and MXCSR loaded, its arguments pushed on a stack aligned to 16
 * bytes, and records those registers, the stack pointer (the caller removes
 * cdecl arguments, so it comes back as it went), the flags, the x87 control
 * word and MXCSR on return; the caller's own registers and floating-point
 * controls are put back before it returns.
 *
 *   uintptr_t chatterwick_checked_call(export, first, second)
 */
#include "call_thunk_layout.h"

#define chatterwick_thunk_state _chatterwick_thunk_state

    .text
    .globl _chatterwick_checked_call
    .def _chatterwick_checked_call; .scl 2; .type 32; .endef
_chatterwick_checked_call:
    push %ebp
    push %ebx
    push %esi
    push %edi
    mov 20(%esp), %eax              /* the export */
    mov 24(%esp), %ecx              /* its first argument */
    mov 28(%esp), %edx              /* its second */
    mov %esp, THUNK_SLOT(THUNK_OWN_SP)
    and $-16, %esp
    sub $8, %esp
    push %edx
    push %ecx
    fnstcw THUNK_SLOT(THUNK_OWN_CW)
    stmxcsr THUNK_SLOT(THUNK_OWN_MXCSR)
    fldcw THUNK_SLOT(THUNK_CW_BEFORE)
    ldmxcsr THUNK_SLOT(THUNK_MXCSR_BEFORE)
    mov THUNK_SLOT(THUNK_SENT + 0), %ebx
    mov THUNK_SLOT(THUNK_SENT + 1), %esi
    mov THUNK_SLOT(THUNK_SENT + 2), %edi
    mov THUNK_SLOT(THUNK_SENT + 3), %ebp
    mov %esp, THUNK_SLOT(THUNK_SP_AT_CALL)
    call *%eax
    mov %esp, THUNK_SLOT(THUNK_SP_AFTER)
    mov %ebx, THUNK_SLOT(THUNK_RETURNED + 0)
    mov %esi, THUNK_SLOT(THUNK_RETURNED + 1)
    mov %edi, THUNK_SLOT(THUNK_RETURNED + 2)
    mov %ebp, THUNK_SLOT(THUNK_RETURNED + 3)
    mov THUNK_SLOT(THUNK_OWN_SP), %esp
    pushfl
    pop %ecx
    mov %ecx, THUNK_SLOT(THUNK_FLAGS)
    cld
    fnstcw THUNK_SLOT(THUNK_CW_AFTER)
    stmxcsr THUNK_SLOT(THUNK_MXCSR_AFTER)
    fldcw THUNK_SLOT(THUNK_OWN_CW)
    ldmxcsr THUNK_SLOT(THUNK_OWN_MXCSR)
    pop %edi
    pop %esi
    pop %ebx
    pop %ebp
    ret
