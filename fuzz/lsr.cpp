// Reads the file as the ls-R file name database of a tree and looks names
// up through it, from the tree's root and from folders below it.
//
// The search maps the database from a file of a tree on disk, so this
// wrapper alone works on the disk: the input is written over the ls-R of
// a small tree of its own (in memory where /dev/shm is), and the open hook
// is set aside while the names are looked up.  A second tree beside it
// has no database at its root and is walked; the input is the database of
// a folder within it, which answers for that folder.  A third is gone.
// Then both stand as TeX's trees, searched through "$TEXMF".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "run/search.h"
#include "wrapper.h"

static std::string tree;                // a folder of our own, made once

static void removetree(void)
{
    for (const char *f : {"/ls-R", "/cmr10.tfm", "/sub/cmr10.tfm", "-walk/a/cmr10.tfm",
                          "-walk/a/b/cmr10.tfm", "-walk/db/ls-R", "-walk/db/cmr10.tfm"})
        unlink((tree + f).c_str());
    for (const char *dir : {"/sub", "", "-walk/a/b", "-walk/a", "-walk/db", "-walk"})
        rmdir((tree + dir).c_str());
}

static void maketree(void)
{
    const char *tmp = getenv("TMPDIR");
    struct stat st;
    std::string base = tmp && *tmp ? tmp : stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
    std::string t = base + "/trovix-fuzz-lsr-XXXXXX";
    if (!mkdtemp(&t[0])) {
        perror(t.c_str());
        exit(2);
    }
    tree = t;
    atexit(removetree);
    for (const char *dir : {"/sub", "-walk", "-walk/a", "-walk/a/b", "-walk/db"})
        mkdir((tree + dir).c_str(), 0755);
    for (const char *f : {"/cmr10.tfm", "/sub/cmr10.tfm", "-walk/a/cmr10.tfm",
                          "-walk/a/b/cmr10.tfm", "-walk/db/cmr10.tfm"})
        if (FILE *out = fopen((tree + f).c_str(), "w"))
            fclose(out);
}

static void run(const std::string &data, const char *)
{
    if (tree.empty())
        maketree();
    for (const char *at : {"/ls-R", "-walk/db/ls-R"}) {
        FILE *db = fopen((tree + at).c_str(), "wb");
        if (!db)
            exit(2);
        fwrite(data.data(), 1, data.size(), db);
        fclose(db);
    }
#ifdef TROVIX_FUZZING
    struct sethookaside {
        FILE *(*saved)(const char *, const char *) = openhook;
        sethookaside() { openhook = nullptr; }
        ~sethookaside() { openhook = saved; }
    } aside;
#endif
    static const char *names[] = {"cmr10.tfm", "sub/cmr10.tfm", "dpi600/cmr10.pk", "a",
                                  "../cmr10.tfm", "x/", "ls-R"};
    for (const char *below : {"", "/sub", "/sub/deeper", "-walk", "-walk/a", "-gone"})
        for (const char *n : names) {
            std::string path = tree + below + "//";
            if (FILE *f = search(path.c_str(), n, "r"))
                fclose(f);
            if (FILE *f = searchregular(path.c_str(), n, "r"))   // as for a figure
                fclose(f);
        }
    // The same trees as TeX's trees, as a built-in path names them.
    scopedenv trees("TROVIXTREES", (tree + ":" + tree + "-walk").c_str());
    for (const char *n : names)
        if (FILE *f = search("$TEXMF//", n, "r"))
            fclose(f);
}

FUZZTARGET(run, nullptr)
