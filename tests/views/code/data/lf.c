/* Two short lines of text, the second holding a tab. */
lf one
lf	two
