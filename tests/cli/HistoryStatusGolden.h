// The status view of WriteStatusGoldenFixture at its pinned "now", as the
// tool prints it without colour.
#pragma once

// Two tests compare against this text byte for byte: one takes the tool's output, the other joins
// the rendered calendar and totals with a blank line between them. It therefore starts right after
// the opening parenthesis and ends with one newline. The counts agree with the grid: two groups of
// 27 days make 54, which is 32 compressed, 10 plain, 1 missing, 2 of today and 9 before their
// group's first file. The 12 history files are the 10 plain days and today's 2.
inline const char g_szStatusGolden[] = R"(2015-02-20 to 2015-03-18, 27 days; today is 2015-03-18

group 0A  1   3   5   7   9  11  13  15  17  19  21  23  25  27  29  31
2015 Feb                                        . . . . . ! . . .
2015 Mar  . X ? . ? . . . . . o o o o o o o *
  missing   2015-03-02
  damaged   2015-02-25 0A150225.hsz: the header names 1109 payload bytes, the
            file holds 1108
  doubtful  2015-03-03 0A160303.hst: dated 2016-03-03, ahead of today: the jobs
            take it for a year earlier
  doubtful  2015-03-05 0a150305.hsz: the group in lower case
  odd       0A150231.hst: a day past the end of its month; the compression job
            takes it for 2015-03-03

group 0B  1   3   5   7   9  11  13  15  17  19  21  23  25  27  29  31
  from      2015-03-01, the group's first file
2015 Mar  ? . . . . . . . . . . . . . . . ? *
  doubtful  2015-03-01 0B15031.hst: not 12 characters: a job with --group 0B
            takes it, one for every group may pass it by; the date is not six
            digits (the jobs read its leading digits)
  doubtful  2015-03-17 0B1503171.hst: not 12 characters: a job with --group 0B
            takes it, one for every group may pass it by

. compressed  o plain  = both  * today's file  X missing  ! damaged  ? doubtful

days: 32 compressed, 10 plain, 0 both, 1 missing, 2 files of today; 1 damaged,
      4 doubtful, 9 before their group's first file; 1 odd name
bytes: 76894 in 12 history files, 49719 in 32 archives
an archive is 26.7% of its history file (by the headers of 31 archives)
oldest plain day: 2015-03-01
newest archive: 2015-03-16 (0B150316.hsz)
)";
