/* The checking routine for x86-64 System V (Linux): calls the export with
 * rbx, rbp and r12-r15 set to known values and the host's x87 control word
 * and MXCSR loaded, and records them, the stack
 * pointer, the flags, the x87 control word and MXCSR on return; the caller's
 * own registers and floating-point controls are put back before it returns.
 *
 *   uintptr_t chatterwick_checked_call(export, first, second)
 */
#include "call_thunk_layout.h"

    .text
    .globl chatterwick_checked_call
    .type chatterwick_checked_call, @function
chatterwick_checked_call:
    push %rbp
    push %rbx
    push %r12
    push %r13
    push %r14
    push %r15
    sub $8, %rsp                    /* the call's stack aligned to 16 bytes */
    mov %rsp, THUNK_SLOT(THUNK_OWN_SP)(%rip)
    mov %rdi, %rax
    mov %rsi, %rdi
    mov %rdx, %rsi
    fnstcw THUNK_SLOT(THUNK_OWN_CW)(%rip)
    stmxcsr THUNK_SLOT(THUNK_OWN_MXCSR)(%rip)
    fldcw THUNK_SLOT(THUNK_CW_BEFORE)(%rip)
    ldmxcsr THUNK_SLOT(THUNK_MXCSR_BEFORE)(%rip)
    mov THUNK_SLOT(THUNK_SENT + 0)(%rip), %rbx
    mov THUNK_SLOT(THUNK_SENT + 1)(%rip), %rbp
    mov THUNK_SLOT(THUNK_SENT + 2)(%rip), %r12
    mov THUNK_SLOT(THUNK_SENT + 3)(%rip), %r13
    mov THUNK_SLOT(THUNK_SENT + 4)(%rip), %r14
    mov THUNK_SLOT(THUNK_SENT + 5)(%rip), %r15
    mov %rsp, THUNK_SLOT(THUNK_SP_AT_CALL)(%rip)
    call *%rax
    mov %rsp, THUNK_SLOT(THUNK_SP_AFTER)(%rip)
    mov %rbx, THUNK_SLOT(THUNK_RETURNED + 0)(%rip)
    mov %rbp, THUNK_SLOT(THUNK_RETURNED + 1)(%rip)
    mov %r12, THUNK_SLOT(THUNK_RETURNED + 2)(%rip)
    mov %r13, THUNK_SLOT(THUNK_RETURNED + 3)(%rip)
    mov %r14, THUNK_SLOT(THUNK_RETURNED + 4)(%rip)
    mov %r15, THUNK_SLOT(THUNK_RETURNED + 5)(%rip)
    mov THUNK_SLOT(THUNK_OWN_SP)(%rip), %rsp
    pushfq
    pop %rcx
    mov %rcx, THUNK_SLOT(THUNK_FLAGS)(%rip)
    cld
    fnstcw THUNK_SLOT(THUNK_CW_AFTER)(%rip)
    stmxcsr THUNK_SLOT(THUNK_MXCSR_AFTER)(%rip)
    fldcw THUNK_SLOT(THUNK_OWN_CW)(%rip)
    ldmxcsr THUNK_SLOT(THUNK_OWN_MXCSR)(%rip)
    add $8, %rsp
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rbx
    pop %rbp
    ret
    .size chatterwick_checked_call, . - chatterwick_checked_call

    .section .note.GNU-stack, "", @progbits
