// lagsf: structure-function analysis of one time series. The process entry
// holds back the console signals from before `main` until the interrupt
// thread takes them (so that an early Ctrl-C still gets its report; a signal
// the program was started with ignored stays ignored) and makes sure the standard
// descriptors are open (so that no file the run opens can take the place of
// the error stream or the console). Then it puts the floating-point settings
// in force, starts the text layer and hands over to the run driver, which
// never returns. No arguments are read.
#include "analysis/run.h"
#include "numeric/fp_environment.h"
#include "platform/platform.h"
#include "textio/units.h"

#if defined(__x86_64__) && defined(__linux__)
// The program's entry point (linked with -e lagsf_entry): the first code the
// process runs after exec, before the C library's start, which spends about a
// millisecond here (mostly asking the processor for its cache sizes, each
// question a trap to the hypervisor) before any other code of the program can
// run. It blocks SIGHUP, SIGINT, SIGQUIT and SIGTERM, each unless its action
// is "ignore" (inherited through exec: nohup, a background job), with five
// bare system calls, then goes on to the C library's _start. Nothing is set
// up yet (no relocation, no C library), so this is position-independent
// assembly that uses only the stack below %rsp, and it keeps %rdx (a function
// the loader hands to _start) and %rsp as it found them. In a dynamically
// linked build (the sanitizers) the loader has already run the libraries'
// start and the .preinit_array entry below by the time it jumps here.
asm(R"(
  .pushsection .text
  .globl lagsf_entry
  .type lagsf_entry, @function
lagsf_entry:
  mov %rdx, %r12
  xor %r13d, %r13d
  .irp sig, 1, 2, 3, 15
  mov $13, %eax
  mov $\sig, %edi
  xor %esi, %esi
  lea -64(%rsp), %rdx
  mov $8, %r10d
  syscall
  test %rax, %rax
  jnz 1f
  cmpq $1, -64(%rsp)
  je 2f
1:
  or $(1 << (\sig - 1)), %r13
2:
  .endr
  mov %r13, -72(%rsp)
  mov $14, %eax
  xor %edi, %edi
  lea -72(%rsp), %rsi
  xor %edx, %edx
  mov $8, %r10d
  syscall
  mov %r12, %rdx
  jmp _start
  .size lagsf_entry, . - lagsf_entry
  .popsection
)");
#endif

namespace {

// The first code of the program the C library's start runs (an entry of
// .preinit_array, which a static program runs too): the console signals are
// held here where the entry point above is not used, so that a console signal
// in the first moments after exec waits for the interrupt thread instead of
// ending the process without a report; and the test hook may hold the start.
void holdConsoleSignalsFromTheStart(int, char**, char** environment) {
  lagsf::platform::blockConsoleSignals();
  lagsf::platform::pauseAtStartWhenAsked(environment);
}

__attribute__((section(".preinit_array"),
               used)) void (*const kHoldConsoleSignals)(int, char**,
                                                        char**) = holdConsoleSignalsFromTheStart;

}  // namespace

int main() {
  // Again here, where a toolchain that runs no .preinit_array would still
  // leave the signals unheld.
  lagsf::platform::blockConsoleSignals();
  lagsf::platform::openStandardDescriptors();
  lagsf::FpEnvironment::establish();
  lagsf::startTextLayer();
  lagsf::runAnalysis();
}
