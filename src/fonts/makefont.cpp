// Missing fonts.  When no bitmap font is found the font generator is asked
// for it, in one of three ways: its command is run at once and the font
// looked for again; the command is appended to "missfont.log" for the user
// to run (-M); or the font is added to a font-job file for an outside
// generation driver (-pj), after which the user may stop the run to make
// the fonts.  The font name comes from a DVI or VF file, so it goes into a
// command line only when the shell takes it as one plain word.
#include "fonts/makefont.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "fonts/dpicheck.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

FILE *mfjobfile;
static const char defcommand[] = "MakeTeXPK %n %d %b %m";
static const char *command;             // the template, settled on first use
static FILE *logfile;                   // missfont.log once opened

enum { COMMANDSIZE = 1024, OUTDIRSIZE = 127 };

void resetmakefont(void)
{
    command = nullptr;
    if (logfile)
        fclose(logfile);
    logfile = nullptr;
    if (mfjobfile)
        fclose(mfjobfile);
    mfjobfile = nullptr;
}

// Letters, digits and "._+-", not starting with "-": no shell reads
// anything into such a word, and no command takes it for an option.
int plainword(const char *s)
{
    if (!*s || *s == '-')
        return 0;
    for (; *s; s++) {
        unsigned char c = (unsigned char)*s;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '+' || c == '-'))
            return 0;
    }
    return 1;
}

// The half magsteps n that turn bdpi into dpi; 0 with *found clear
// when none does within 20 magsteps.
static int findmagstep(int dpi, int bdpi, int *found)
{
    *found = 1;
    if (dpi == bdpi)
        return 0;
    int step = dpi < bdpi ? -1 : 1;
    for (int n = step; n >= -40 && n <= 40; n += step) {
        int m = magstep(n, bdpi);
        if (m == dpi)
            return n;
        if (step < 0 ? m < dpi : m > dpi)
            break;
    }
    *found = 0;
    return 0;
}

int makecommand(char *out, size_t size, const char *tmpl, const char *name,
                int dpi, int bdpi, double *factor)
{
    if (!plainword(name) || (mfmode && !plainword(mfmode)))
        return 0;
    int found;
    int n = findmagstep(dpi, bdpi, &found);
    char magtext[64];
    if (found) {
        double t = (n & 1) ? 1.095445115 : 1.0;
        for (int k = 0; k < abs(n) / 2; k++)
            t *= 1.2;
        if (n < 0)
            t = 1.0 / t;
        *factor = t;
        snprintf(magtext, sizeof magtext, "%12.9f", t);
    } else {
        *factor = (double)dpi / bdpi;
        snprintf(magtext, sizeof magtext, "%f", *factor);
    }
    std::string s;
    for (const char *p = tmpl; *p; p++) {
        if (*p != '%') {
            s += *p;
            continue;
        }
        if (!*++p)
            break;
        switch (*p) {
        case 'n': case 'N': s += name; break;
        case 'd': case 'D': s += std::to_string(dpi); break;
        case 'b': case 'B': s += std::to_string(bdpi); break;
        case 'm': case 'M': s += magtext; break;
        default: s += *p; break;
        }
    }
    if (mfmode) {
        s += ' ';
        s += mfmode;
    }
    if (s.size() >= size)
        return 0;
    memcpy(out, s.c_str(), s.size() + 1);
    return 1;
}

// The directory the job's fonts go to: the first element of the PK path
// (up to the first ":" or ";") in the driver's own escapes.
static std::string joboutput(void)
{
    std::string out;
    for (const char *p = pkpath ? pkpath : ""; *p && *p != ';' && *p != ':' && out.size() < OUTDIRSIZE; p++) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        p++;
        switch (*p) {
        case 'b': out += std::to_string(actualdpi); break;
        case 'd': out += "@Rr"; break;
        case 'f': out += "@f"; break;
        case 'p': out += "pk"; break;
        case 'm': out += mfmode ? mfmode : ""; break;
        case '%': out += '%'; break;
        default:
            fprintf(stderr, "Unknown option %%%c in pk path\n", *p);
            out += '%';
            out += *p;
        }
    }
    return out.substr(0, OUTDIRSIZE);
}

void mfjobout(const char *name, double factor)
{
    if (!mfjobfile) {
        std::string dir = joboutput();
        mfjobfile = fopen(mfjobname, "w");
        if (!mfjobfile)
            return;
        fputs("input[ostrel];\n{\ndriver=trovix;\n", mfjobfile);
        if (mfmode) {
            if (actualdpi == vactualdpi)
                fprintf(mfjobfile, "mode=%s[%d];\n", mfmode, actualdpi);
            else
                fprintf(mfjobfile, "mode=%s[%d %d];\n", mfmode, actualdpi, vactualdpi);
        }
        fprintf(mfjobfile, "output=pk[%s];\n", dir.c_str());
    }
    fprintf(mfjobfile, "{font=%s; mag=%f;}\n", name, factor);
}

static void logcommand(const char *line)
{
    if (!logfile) {
        logfile = fopen("missfont.log", "a");
        if (!logfile)
            return;
        fputs("Appending font creation commands to missfont.log\n", stderr);
    }
    fprintf(logfile, "%s\n", line);
    fflush(logfile);
}

void makefont(const char *name, int dpi, int bdpi)
{
    if (!command) {
        const char *env = secure ? nullptr : getenv("MAKETEXPK");
        command = env ? newstring(env) : defcommand;
    }
    char buf[COMMANDSIZE];
    double factor;
    if (!makecommand(buf, sizeof buf, command, name, dpi, bdpi, &factor)) {
        if (mfmode && !plainword(mfmode))
            warning("Can't ask for font %s: the mode %s cannot be passed to the font generator",
                    name, mfmode);
        else
            warning("Can't ask for font %s: its name cannot be passed to the font generator", name);
        return;
    }
    if (!quiet)
        fprintf(stderr, "- %s\n", buf);
    if (dontmakefont) {
        logcommand(buf);
    } else if (mfjobname) {
        mfjobout(name, factor);
    } else {
        // The generator's chatter must not land in a document written to
        // standard output.
        std::string line = std::string("exec 1>&2; ") + buf;
        fflush(stdout);
        fflush(stderr);
        if (std::system(line.c_str()) != 0) {
            // a failed generation shows in the search that follows
        }
        forgetfiletrees();      // the new font may lie in a "//" tree
    }
}
