// SPDX-License-Identifier: Apache-2.0
// The floor of the peptide workload: a plain C program that reads FASTA and prints, for each
// record, its id and the number of residue letters (A-Z) in its sequence lines.
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <fcntl.h>

static char in[1 << 16];
static char out[1 << 16];
static size_t used;

static void put(const char *p, size_t n)
{
    if (used + n > sizeof out) {
        fwrite(out, 1, used, stdout);
        used = 0;
    }
    memcpy(out + used, p, n);
    used += n;
}

static void row(const char *id, size_t idLength, long count)
{
    char number[24];
    int n = snprintf(number, sizeof number, "\t%ld\n", count);
    put(id, idLength);
    put(number, (size_t)n);
}

int main(int argc, char **argv)
{
    int fd = argc > 1 ? open(argv[1], O_RDONLY) : 0;
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    char id[256];
    size_t idLength = 0;
    int inHeader = 0, atLineStart = 1, open = 0, inId = 0;
    long count = 0;
    ssize_t n;
    while ((n = read(fd, in, sizeof in)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const char c = in[i];
            if (atLineStart && c == '>') {
                if (open)
                    row(id, idLength, count);
                open = 1;
                inHeader = 1;
                inId = 1;
                idLength = 0;
                count = 0;
            } else if (inHeader) {
                if (c == '\n')
                    inHeader = 0;
                else if (c == ' ')
                    inId = 0;
                else if (inId && idLength < sizeof id)
                    id[idLength++] = c;
            } else {
                count += c >= 'A' && c <= 'Z';
            }
            atLineStart = c == '\n';
        }
    }
    if (open)
        row(id, idLength, count);
    fwrite(out, 1, used, stdout);
    return 0;
}
