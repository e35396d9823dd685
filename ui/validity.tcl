# validity.tcl -- the validity window of a configuration in time: how long
# every allocated fibre stays within a tolerance of its target as the field
# moves (conf::ValidityWindow), shown as the offsets of the worst fibres
# against time, with the tolerance and the window's edges, and exported as
# PNG.
#
# The text and the series of the plot need no Tk: the batch script
# configure-field.tcl sources this file for them.  Show and what it calls
# need the interface.

namespace eval ::conf::validity {
    variable tolerance 20      ;# microns, as typed in the dialog
    variable result {}         ;# the last conf::ValidityWindow dict shown
    variable config 0          ;# the configuration it is for
    variable summary ""        ;# the summary line under the plot
    variable colours {#c8261e #1f5fbf #23913a #b8730a #7b2fa0}
}

# ---------------------------------------------------------------------------
# Text and series (no Tk).

# Minutes with their sign: -45m, +60m.
proc ::conf::validity::Minutes {m} {
    return [format %s%sm [expr {$m > 0 ? "+" : ""}] $m]
}

# The worst fibre at an edge: "fibre 12 at +65m, 23.4 µm", or with the
# reason its target could not be converted.
proc ::conf::validity::EdgeText {edge} {
    set text "fibre [dict get $edge pivot] at [Minutes [dict get $edge minutes]]"
    if {[dict exists $edge reason]} { return "$text, [dict get $edge reason]" }
    return "$text, [format %.1f [dict get $edge offset]] \u00b5m"
}

# The window in one line.
proc ::conf::validity::Summary {v} {
    set tol [dict get $v tolerance]
    if {[dict get $v before] eq ""} {
        return "Not valid at the configured time (tolerance $tol \u00b5m:\
 [EdgeText [dict get $v worstAfter]])"
    }
    set out {}
    foreach side {worstBefore worstAfter} {
        if {[dict size [dict get $v $side]]} { lappend out [EdgeText [dict get $v $side]] }
    }
    set line "Valid from [Minutes [dict get $v before]] to +[dict get $v after]m\
 around the configured time (tolerance $tol \u00b5m"
    if {[llength $out]} {
        append line "; first out: [join $out {; }]"
    } else {
        append line "; within it over the whole range"
    }
    return "$line)"
}

# What a plot draws: {top T series {pivot runs ...}}, T the top of the
# offset axis (microns, above the tolerance and every offset) and each
# fibre's runs the lists {minutes offset minutes offset ...} between the
# steps at which its target could not be converted.
proc ::conf::validity::Series {v} {
    set top [dict get $v tolerance]
    set series {}
    foreach {pivot offsets} [dict get $v worst] {
        set runs {}
        set run {}
        foreach t [dict get $v steps] o $offsets {
            if {$o eq ""} {
                if {[llength $run]} { lappend runs $run }
                set run {}
                continue
            }
            lappend run $t $o
            if {$o > $top} { set top $o }
        }
        if {[llength $run]} { lappend runs $run }
        lappend series $pivot $runs
    }
    return [list top [expr {$top > 0 ? $top * 1.1 : 1.0}] series $series]
}

# ---------------------------------------------------------------------------
# The dialog.

# Opens (or raises) the window for configuration 'config' (default: the
# open one) and computes its validity window.
proc ::conf::validity::Show {{config ""}} {
    variable summary
    if {$config eq ""} { set config $::conf::config }
    if {$config == 0} {
        ::conf::ErrorBox "Validity window" "No configuration is open."
        return 0
    }
    set ::conf::validity::config $config
    set w .validity
    if {![winfo exists $w]} {
        toplevel $w
        wm title $w "Validity window"
        wm transient $w .
        canvas $w.c -width 640 -height 360 -background white -highlightthickness 0
        ttk::label $w.summary -textvariable ::conf::validity::summary -wraplength 620 \
            -justify left -padding {10 6 10 2}
        ttk::label $w.error -foreground #a40000 -padding {10 0 10 0}
        ttk::frame $w.bar -padding {10 6 10 10}
        ttk::label $w.bar.l -text "Tolerance"
        ttk::entry $w.bar.tolerance -textvariable ::conf::validity::tolerance -width 8
        ttk::label $w.bar.u -text "\u00b5m" -foreground #5a5a5a
        ttk::button $w.bar.recompute -text Recompute -command ::conf::validity::Recompute
        ttk::button $w.bar.close -text Close -command [list destroy $w]
        ttk::button $w.bar.export -text "Export PNG\u2026" -command ::conf::validity::ExportPng
        pack $w.bar.l $w.bar.tolerance $w.bar.u $w.bar.recompute -side left -padx {0 6}
        pack $w.bar.close $w.bar.export -side right -padx {6 0}
        pack $w.c -side top -fill both -expand 1
        pack $w.summary $w.error $w.bar -side top -fill x
        bind $w.bar.tolerance <Return> ::conf::validity::Recompute
        bind $w <Escape> [list destroy $w]
    }
    wm deiconify $w
    raise $w
    return [Recompute]
}

# Computes the window again with the tolerance typed; 1 when shown.
proc ::conf::validity::Recompute {} {
    variable tolerance
    variable result
    variable summary
    set w .validity
    $w.error configure -text ""
    set t [string trim $tolerance]
    if {![string is double -strict $t] || !($t >= 0 && $t < 1e9)} {
        $w.error configure -text "The tolerance must be a number of microns, 0 or more;\
 \"$t\" is not."
        bell
        return 0
    }
    if {[catch {conf::ValidityWindow $::conf::validity::config -tolerance $t} v]} {
        set result {}
        set summary ""
        $w.c delete all
        $w.error configure -text $v
        return 0
    }
    set result $v
    set summary [Summary $v]
    Draw
    return 1
}

# Draws the plot of the last result on the canvas: a box with the time
# axis (minutes from the configured time) and the offset axis, the
# tolerance (dashed red), the window's edges (dotted grey, the window
# shaded) and one line per fibre.
proc ::conf::validity::Draw {} {
    variable result
    variable colours
    set c .validity.c
    $c delete all
    if {$result eq ""} return
    update idletasks
    set W [expr {max([winfo width $c], [$c cget -width])}]
    set H [expr {max([winfo height $c], [$c cget -height])}]
    set left 64
    set right [expr {$W - 20}]
    set top 40
    set bottom [expr {$H - 44}]
    set steps [dict get $result steps]
    set t0 [lindex $steps 0]
    set t1 [lindex $steps end]
    if {$t1 == $t0} { set t1 [expr {$t0 + 1.0}] }
    set layout [Series $result]
    set ymax [dict get $layout top]
    set X [list apply {{t0 t1 left right t} {
        expr {$left + double($t - $t0) / ($t1 - $t0) * ($right - $left)}
    }} $t0 $t1 $left $right]
    set Y [list apply {{ymax top bottom o} {
        expr {$bottom - double($o) / $ymax * ($bottom - $top)}
    }} $ymax $top $bottom]

    # The window, shaded, and its edges.
    set before [dict get $result before]
    set after [dict get $result after]
    if {$before ne ""} {
        $c create rectangle [{*}$X $before] $top [{*}$X $after] $bottom -fill #eef4ea \
            -outline "" -tags window
        foreach m [list $before $after] side {before after} {
            if {[dict size [dict get $result worst[string totitle $side]]] == 0} continue
            $c create line [{*}$X $m] $top [{*}$X $m] $bottom -fill #7a7a7a -dash {2 3} \
                -tags [list edge $side]
        }
    }
    $c create rectangle $left $top $right $bottom -outline #444444 -tags frame
    foreach t [lsort -unique -real [list $t0 0 $t1]] {
        set x [{*}$X $t]
        $c create line $x $bottom $x [expr {$bottom + 4}] -fill #444444 -tags axis
        $c create text $x [expr {$bottom + 6}] -text [Minutes [expr {round($t)}]] -anchor n \
            -font TkSmallCaptionFont -tags axis
    }
    $c create text [expr {($left + $right) / 2}] [expr {$H - 6}] -anchor s \
        -text "minutes from the configured time" -font TkSmallCaptionFont -tags axis
    $c create text [expr {$left - 6}] $bottom -text 0 -anchor e -font TkSmallCaptionFont -tags axis
    $c create text [expr {$left - 6}] $top -text [format %.1f $ymax] -anchor e \
        -font TkSmallCaptionFont -tags axis
    $c create text 12 [expr {($top + $bottom) / 2}] -text "offset (\u00b5m)" -angle 90 \
        -font TkSmallCaptionFont -tags axis
    set tol [dict get $result tolerance]
    $c create line $left [{*}$Y $tol] $right [{*}$Y $tol] -fill #c8261e -dash {6 4} -width 1.5 \
        -tags tolerance

    set n 0
    set lx $left
    foreach {pivot runs} [dict get $layout series] {
        set colour [lindex $colours [expr {$n % [llength $colours]}]]
        foreach run $runs {
            set coords {}
            foreach {t o} $run { lappend coords [{*}$X $t] [{*}$Y $o] }
            if {[llength $coords] == 2} { lappend coords {*}$coords }
            $c create line {*}$coords -fill $colour -width 1.5 -tags [list offset p$pivot]
        }
        set id [$c create text $lx 20 -text "fibre $pivot" -fill $colour -anchor w \
                    -font TkSmallCaptionFont -tags [list legend p$pivot]]
        set lx [expr {[lindex [$c bbox $id] 2] + 14}]
        incr n
    }
}

# Asks for a file and writes the plot to it as PNG.
proc ::conf::validity::ExportPng {} {
    set file [tk_getSaveFile -parent .validity -title "Export the validity plot" \
                  -defaultextension .png -filetypes {{{PNG images} {.png}}}]
    if {$file eq ""} { return 0 }
    return [WritePng $file]
}

# The canvas as PostScript, made into PNG by Ghostscript: both written to
# temporary files beside the final one, which is replaced only when the
# image is complete.  1 when written; an error box otherwise.
proc ::conf::validity::WritePng {file} {
    set dir [file dirname [file normalize $file]]
    set base [file join $dir ".[file tail $file].[pid]"]
    set ps $base.ps
    set png $base.png
    set code [catch {
        .validity.c postscript -file $ps
        # An argument list, never a shell line; -dSAFER keeps the converter
        # away from the file system beyond its two files.
        exec gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r110 -sDEVICE=png16m \
            -sOutputFile=$png $ps 2>@1
        file rename -force -- $png $file
    } message]
    catch {file delete -- $ps $png}
    if {$code} {
        ::conf::ErrorBox "Validity window" "The plot could not be written to \"$file\"." $message
        return 0
    }
    return 1
}
