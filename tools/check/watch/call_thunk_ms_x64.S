/* The checking routine for Microsoft x64 (64-bit Windows): calls the export
 * with rbx, rbp, rdi, rsi, r12-r15 and xmm6-xmm15 set to known values, the
 * host's x87 control word and MXCSR loaded, with
 * the 32 bytes of home space the convention gives the callee, and records
 * those registers, the stack pointer, the flags, the x87 control word and
 * MXCSR on return; the caller's own registers and floating-point controls
 * are put back before it returns. Its unwind data describes the prologue,
 * so that an exception raised in the export finds its handlers.
 *
 *   uintptr_t chatterwick_checked_call(export, first, second)
 */
#include "call_thunk_layout.h"

/* home space, xmm6-xmm15, and 8 bytes more to align the call */
#define FRAME (32 + 160 + 8)
#define XMM_AT 32

    .text
    .globl chatterwick_checked_call
    .def chatterwick_checked_call; .scl 2; .type 32; .endef
    .seh_proc chatterwick_checked_call
chatterwick_checked_call:
    push %rbp
    .seh_pushreg %rbp
    push %rbx
    .seh_pushreg %rbx
    push %rdi
    .seh_pushreg %rdi
    push %rsi
    .seh_pushreg %rsi
    push %r12
    .seh_pushreg %r12
    push %r13
    .seh_pushreg %r13
    push %r14
    .seh_pushreg %r14
    push %r15
    .seh_pushreg %r15
    sub $FRAME, %rsp
    .seh_stackalloc FRAME
    movaps %xmm6, XMM_AT + 0(%rsp)
    .seh_savexmm %xmm6, XMM_AT + 0
    movaps %xmm7, XMM_AT + 16(%rsp)
    .seh_savexmm %xmm7, XMM_AT + 16
    movaps %xmm8, XMM_AT + 32(%rsp)
    .seh_savexmm %xmm8, XMM_AT + 32
    movaps %xmm9, XMM_AT + 48(%rsp)
    .seh_savexmm %xmm9, XMM_AT + 48
    movaps %xmm10, XMM_AT + 64(%rsp)
    .seh_savexmm %xmm10, XMM_AT + 64
    movaps %xmm11, XMM_AT + 80(%rsp)
    .seh_savexmm %xmm11, XMM_AT + 80
    movaps %xmm12, XMM_AT + 96(%rsp)
    .seh_savexmm %xmm12, XMM_AT + 96
    movaps %xmm13, XMM_AT + 112(%rsp)
    .seh_savexmm %xmm13, XMM_AT + 112
    movaps %xmm14, XMM_AT + 128(%rsp)
    .seh_savexmm %xmm14, XMM_AT + 128
    movaps %xmm15, XMM_AT + 144(%rsp)
    .seh_savexmm %xmm15, XMM_AT + 144
    .seh_endprologue
    mov %rsp, THUNK_SLOT(THUNK_OWN_SP)(%rip)
    mov %rcx, %rax
    mov %rdx, %rcx
    mov %r8, %rdx
    fnstcw THUNK_SLOT(THUNK_OWN_CW)(%rip)
    stmxcsr THUNK_SLOT(THUNK_OWN_MXCSR)(%rip)
    fldcw THUNK_SLOT(THUNK_CW_BEFORE)(%rip)
    ldmxcsr THUNK_SLOT(THUNK_MXCSR_BEFORE)(%rip)
    mov THUNK_SLOT(THUNK_SENT + 0)(%rip), %rbx
    mov THUNK_SLOT(THUNK_SENT + 1)(%rip), %rbp
    mov THUNK_SLOT(THUNK_SENT + 2)(%rip), %rdi
    mov THUNK_SLOT(THUNK_SENT + 3)(%rip), %rsi
    mov THUNK_SLOT(THUNK_SENT + 4)(%rip), %r12
    mov THUNK_SLOT(THUNK_SENT + 5)(%rip), %r13
    mov THUNK_SLOT(THUNK_SENT + 6)(%rip), %r14
    mov THUNK_SLOT(THUNK_SENT + 7)(%rip), %r15
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 0(%rip), %xmm6
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 16(%rip), %xmm7
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 32(%rip), %xmm8
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 48(%rip), %xmm9
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 64(%rip), %xmm10
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 80(%rip), %xmm11
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 96(%rip), %xmm12
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 112(%rip), %xmm13
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 128(%rip), %xmm14
    movdqu THUNK_SLOT(THUNK_XMM_SENT) + 144(%rip), %xmm15
    mov %rsp, THUNK_SLOT(THUNK_SP_AT_CALL)(%rip)
    call *%rax
    mov %rsp, THUNK_SLOT(THUNK_SP_AFTER)(%rip)
    mov %rbx, THUNK_SLOT(THUNK_RETURNED + 0)(%rip)
    mov %rbp, THUNK_SLOT(THUNK_RETURNED + 1)(%rip)
    mov %rdi, THUNK_SLOT(THUNK_RETURNED + 2)(%rip)
    mov %rsi, THUNK_SLOT(THUNK_RETURNED + 3)(%rip)
    mov %r12, THUNK_SLOT(THUNK_RETURNED + 4)(%rip)
    mov %r13, THUNK_SLOT(THUNK_RETURNED + 5)(%rip)
    mov %r14, THUNK_SLOT(THUNK_RETURNED + 6)(%rip)
    mov %r15, THUNK_SLOT(THUNK_RETURNED + 7)(%rip)
    movdqu %xmm6, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 0(%rip)
    movdqu %xmm7, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 16(%rip)
    movdqu %xmm8, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 32(%rip)
    movdqu %xmm9, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 48(%rip)
    movdqu %xmm10, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 64(%rip)
    movdqu %xmm11, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 80(%rip)
    movdqu %xmm12, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 96(%rip)
    movdqu %xmm13, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 112(%rip)
    movdqu %xmm14, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 128(%rip)
    movdqu %xmm15, THUNK_SLOT(THUNK_XMM_SENT) + THUNK_XMM_BYTES + 144(%rip)
    mov THUNK_SLOT(THUNK_OWN_SP)(%rip), %rsp
    pushfq
    pop %rcx
    mov %rcx, THUNK_SLOT(THUNK_FLAGS)(%rip)
    cld
    fnstcw THUNK_SLOT(THUNK_CW_AFTER)(%rip)
    stmxcsr THUNK_SLOT(THUNK_MXCSR_AFTER)(%rip)
    fldcw THUNK_SLOT(THUNK_OWN_CW)(%rip)
    ldmxcsr THUNK_SLOT(THUNK_OWN_MXCSR)(%rip)
    movaps XMM_AT + 0(%rsp), %xmm6
    movaps XMM_AT + 16(%rsp), %xmm7
    movaps XMM_AT + 32(%rsp), %xmm8
    movaps XMM_AT + 48(%rsp), %xmm9
    movaps XMM_AT + 64(%rsp), %xmm10
    movaps XMM_AT + 80(%rsp), %xmm11
    movaps XMM_AT + 96(%rsp), %xmm12
    movaps XMM_AT + 112(%rsp), %xmm13
    movaps XMM_AT + 128(%rsp), %xmm14
    movaps XMM_AT + 144(%rsp), %xmm15
    add $FRAME, %rsp
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rsi
    pop %rdi
    pop %rbx
    pop %rbp
    ret
    .seh_endproc
