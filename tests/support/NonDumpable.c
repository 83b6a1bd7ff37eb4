/* A fixture application's executable that makes itself not dumpable, as key
 * agents and password managers do (and as the kernel makes a setgid program):
 * the kernel then refuses its /proc exe link even to its owner. Says "ready"
 * once it is, and waits until signalled. */
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(void)
{
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        perror("prctl");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;)
        pause();
}
