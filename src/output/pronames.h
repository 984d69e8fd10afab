// The procedures of the prologue files that page code calls, named once.
#ifndef TROVIX_OUTPUT_PRONAMES_H
#define TROVIX_OUTPUT_PRONAMES_H

#define PRO_DICT        "TeXDict"
#define PRO_BEGIN       "begin"
#define PRO_END         "end"
#define PRO_START       "@start"
#define PRO_BOS         "bos"
#define PRO_EOS         "eos"
#define PRO_BOP         "bop"
#define PRO_EOP         "eop"
#define PRO_MANUALFEED  "@manualfeed"
#define PRO_LANDSCAPE   "@landscape"
#define PRO_COPIES      "@copies"
#define PRO_EPSF        "@epsf"
// One-letter commands: show, move-and-show (from 'p', from 'g'), moves, rules.
#define PRO_SHOW        'p'     // 'l'..'t': show, move right by letter - 'p'
#define PRO_DSHOW       'g'     // 'c'..'k': show, move right by d + letter - 'g'
#define PRO_SHOWMOVE    'b'     // show, move right by n; d = n
#define PRO_RIGHT       'w'
#define PRO_DOWN        'x'
#define PRO_MOVETO      'a'
#define PRO_SHOWMOVETO  'y'
#define PRO_RULE        'v'
#define PRO_SAMERULE    'V'
// Fonts.
#define PRO_DEFFONT     "df"
#define PRO_DEFFONTSCALED "dfs"
#define PRO_DEFCHAR     "D"
#define PRO_NEXTCHAR    "I"
#define PRO_ENDFONT     "E"
#define PRO_RESFONT     "rf"

#endif
