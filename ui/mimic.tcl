# mimic.tcl -- the plate mimic: a canvas showing the field plate, the
# pivots, the fibres with their buttons, and the targets drawn by type with
# the instrument's own drawing strings and colours.
#
# Coordinates.  The program's display conversions (PlateXtoDispX ...) map
# plate microns to pixels for a zoom factor; the canvas is drawn in those
# pixels, so the plate centre lies at (CircleOffset * zoom) in both axes.
# Zooming redraws at the new factor (markers keep their size on screen);
# panning moves the view over a scroll region larger than the plate.
#
# Canvas tags: plate (background), fibreline, pivot, button, fibre (buttons
# and lines of every fibre, with fN for fibre N), target (every target, with
# one of prog, guide, sky, and outside for those beyond the field edge),
# compass, tip (the hover box).

namespace eval ::conf::mimic {
    variable c ""
    variable zoom 1.0
    variable fitted 1          ;# refit when the window changes size
    variable showFibres 1
    variable showOutside 1
    variable target            ;# array: canvas item -> {structure index}
    variable fibre             ;# array: canvas item -> fibre number
    variable counts            ;# array: onplate, beyond
    variable fibreKinds {}     ;# {colour description} of the fibre types drawn
    variable hover ""          ;# item under the pointer
    variable hoverWidth ""     ;# its outline width before highlighting
}

proc ::conf::mimic::Build {parent} {
    variable c
    set c [canvas $parent.c -background #d3d0c6 -highlightthickness 0 \
               -xscrollincrement 1 -yscrollincrement 1 -cursor crosshair]
    pack $c -fill both -expand 1
    # Zoom with the wheel (X11 buttons 4 and 5, and the MouseWheel event),
    # pan by dragging with the left or middle button, zoom in on a double
    # click.
    bind $c <Button-4> {::conf::mimic::ZoomBy 1.25 %x %y}
    bind $c <Button-5> {::conf::mimic::ZoomBy 0.8 %x %y}
    bind $c <MouseWheel> {::conf::mimic::ZoomBy [expr {%D > 0 ? 1.25 : 0.8}] %x %y}
    foreach b {1 2} {
        bind $c <ButtonPress-$b> {focus %W; ::conf::mimic::DragStart %x %y}
        bind $c <B$b-Motion> {::conf::mimic::DragTo %x %y}
    }
    # A click of the left button without a drag allocates by hand.
    bind $c <ButtonPress-1> {+::conf::manual::Press %x %y}
    bind $c <B1-Motion> {+::conf::manual::Motion %x %y}
    bind $c <ButtonRelease-1> {::conf::manual::Release %x %y}
    bind $c <Escape> ::conf::manual::Clear
    bind $c <Double-Button-1> {::conf::mimic::ZoomBy 2.0 %x %y}
    bind $c <Motion> {::conf::mimic::Pointer %x %y}
    bind $c <Leave> {set ::conf::pointerText ""; ::conf::mimic::LeaveItem}
    bind $c <Configure> ::conf::mimic::Resized
}

# ---------------------------------------------------------------------------
# Drawing.

proc ::conf::mimic::Redraw {} {
    variable c
    variable zoom
    variable target
    variable fibre
    variable hover
    $c delete all
    array unset target
    array unset fibre
    set hover ""
    if {[catch {Mimic CircleOffset}]} { return }
    DrawPlate
    DrawTargets
    ::conf::condor::Draw $c $zoom
    if {$::conf::mimic::showFibres} { DrawFibres }
    $c raise target
    $c raise button
    DrawCompass
    ScrollRegion
    DrawLegend
    ::conf::manual::Decorate
    ::conf::check::Decorate
    set ::conf::zoomText [format "Zoom %.0f%%" [expr {$zoom / [FitZoom] * 100}]]
}

proc ::conf::mimic::DrawPlate {} {
    variable c
    variable zoom
    set off [expr {[Mimic CircleOffset] * $zoom}]
    set r [expr {[Mimic CircleRadius] * $zoom}]
    set fr [expr {[Mimic FieldRadius] * $zoom}]
    # The plate out to the park positions, then the usable field.
    $c create oval [expr {$off - $r}] [expr {$off - $r}] [expr {$off + $r}] [expr {$off + $r}] \
        -fill #e9e5da -outline #9a9482 -tags plate
    $c create oval [expr {$off - $fr}] [expr {$off - $fr}] [expr {$off + $fr}] \
        [expr {$off + $fr}] -fill #fdfcf8 -outline #57534a -width 1.5 -tags plate
    foreach {x0 y0 x1 y1} [list [expr {$off - $fr}] $off [expr {$off + $fr}] $off \
                               $off [expr {$off - $fr}] $off [expr {$off + $fr}]] {
        $c create line $x0 $y0 $x1 $y1 -fill #dedad0 -dash {4 4} -tags plate
    }
    # A scale bar of 50 mm under the plate.
    set len [expr {[PlateXtoDispX 50000 $zoom] - [PlateXtoDispX 0 $zoom]}]
    set x0 [expr {$off - $len / 2.0}]
    set y0 [expr {$off + $r + 14}]
    $c create line $x0 $y0 [expr {$x0 + $len}] $y0 -fill #404040 -width 2 -tags plate
    foreach x [list $x0 [expr {$x0 + $len}]] {
        $c create line $x [expr {$y0 - 4}] $x [expr {$y0 + 4}] -fill #404040 -width 2 -tags plate
    }
    $c create text $off [expr {$y0 + 6}] -text "50 mm" -anchor n -fill #404040 \
        -font ConfSmallFont -tags plate
    set fieldMm [expr {([DispXtoPlateX [expr {[Mimic CircleOffset] + [Mimic FieldRadius]}] 1.0])
                       / 1000.0}]
    $c create text $off [expr {$off - $r - 8}] -anchor s -fill #57534a -font ConfSmallFont \
        -text [format "[Instrument], plate %s — field radius %.0f mm" [GetPlate] $fieldMm] \
        -tags plate
}

# Targets of the unallocated lists, each drawn with the string GetObject
# gives (the instrument's shape and colour at this zoom).
proc ::conf::mimic::DrawTargets {} {
    variable c
    variable zoom
    variable target
    variable counts
    variable showOutside
    array set counts {onplate 0 beyond 0}
    set config $::conf::config
    if {$config == 0} { return }
    set off [Mimic CircleOffset]
    set fr [Mimic FieldRadius]
    foreach {list cls} {unallocObject obj unallocGuide guide} {
        if {[catch {cask::CaskFind $config $list} s]} { continue }
        set n [GetAllocEntries $s]
        if {$n > 0} {
            # Whole arrays in one call each; CaskGet gives type codes as
            # characters.
            foreach item {x y type} {
                set id [cask::CaskFind $s $item]
                set values($item) [cask::CaskGet $id]
                cask::CaskFreeId $id
            }
        }
        for {set i 0} {$i < $n} {incr i} {
            set d [GetObject $s $i $zoom]
            if {$d eq "unused"} { continue }
            set type [lindex $values(type) $i]
            set kind prog
            if {[TypeIsGuide $type]} {
                set kind guide
            } elseif {[TypeIsSky $type]} {
                set kind sky
            }
            set dx [expr {[PlateXtoDispX [lindex $values(x) $i] 1.0] - $off}]
            set dy [expr {[PlateYtoDispY [lindex $values(y) $i] 1.0] - $off}]
            set outside [expr {hypot($dx, $dy) > $fr}]
            incr counts([expr {$outside ? "beyond" : "onplate"}])
            if {$outside && !$showOutside} { continue }
            # A polygon fills black unless told otherwise: the instrument's
            # shapes are outlines.
            if {[string match poly* $d] && [lsearch -exact $d -fill] < 0} {
                lappend d -fill ""
            }
            set tags [list target $kind]
            if {$outside} { lappend tags outside }
            set item [$c create {*}$d -tags $tags]
            if {$outside} { $c itemconfigure $item -dash {2 2} }
            set target($item) [list $list $i]
        }
        cask::CaskFreeId $s
    }
}

# Every fibre: pivot, fibre line and button, drawn by GetButton from the
# configuration's fibre positions (or the park positions before any
# allocation), coloured by fibre type with GetType.
proc ::conf::mimic::DrawFibres {} {
    variable c
    variable zoom
    variable fibre
    variable fibreKinds
    set fibreKinds {}
    set src [::conf::FibreSource]
    if {$src == 0} { return }
    if {[catch {StartUpdate $src $::conf::pivots} message]} {
        WoeFlush
        MsgOut "Fibres not drawn: $message"
        return
    }
    set seen {}
    set dot [expr {max(1.5, 600 * $zoom * [Scale])}]
    for {set p 1} {$p <= [NumPivots]} {incr p} {
        if {![ReallyExists $src $p]} { continue }
        if {[catch {GetButton $src $::conf::pivots $p [expr {$p - 1}] $zoom g1 g2} r]} {
            WoeFlush
            continue
        }
        lassign $r px py fx fy
        set colour [GetType $src $p $::conf::combo]
        if {$colour eq "Blank"} { set colour #bdbdbd }
        if {![dict exists $seen $colour]} {
            dict set seen $colour $p
        }
        set line [$c create line $px $py $fx $fy -fill [Shade $colour 0.55] \
                      -tags [list fibreline fibre f$p]]
        $c create oval [expr {$px - 1.5}] [expr {$py - 1.5}] [expr {$px + 1.5}] \
            [expr {$py + 1.5}] -fill #57534a -outline "" -tags [list pivot]
        set fibre($line) $p
        foreach g [list $g1 $g2] {
            if {$g eq ""} { continue }
            set item [$c create {*}$g -fill $colour -outline [Shade $colour 0.45] \
                          -tags [list button fibre f$p]]
            set fibre($item) $p
        }
        # At small scales the button is a few pixels: a dot at the fibre
        # end keeps it visible.
        set item [$c create oval [expr {$fx - $dot}] [expr {$fy - $dot}] [expr {$fx + $dot}] \
                      [expr {$fy + $dot}] -fill $colour -outline [Shade $colour 0.45] \
                      -tags [list button fibre f$p]]
        set fibre($item) $p
    }
    dict for {colour p} $seen {
        set description [lindex [GetFibre $src $p] 7]
        lappend fibreKinds [list $colour [string map {_ " "} $description]]
    }
}

# Pixels per micron at zoom 1.
proc ::conf::mimic::Scale {} {
    return [expr {([PlateXtoDispX 1000000 1.0] - [Mimic CircleOffset]) / 1.0e6}]
}

# A darker (factor < 1) shade of a colour, as #rrggbb.
proc ::conf::mimic::Shade {colour factor} {
    variable c
    lassign [winfo rgb $c $colour] r g b
    return [format "#%02x%02x%02x" [expr {int($r / 256 * $factor)}] \
                [expr {int($g / 256 * $factor)}] [expr {int($b / 256 * $factor)}]]
}

# North and East on the plate, from the model: the plate directions in
# which declination and right ascension grow, found by small steps from the
# centre.
proc ::conf::mimic::DrawCompass {} {
    variable c
    variable zoom
    set config $::conf::config
    if {$config == 0} { return }
    set step 20000
    if {[catch {
        PlateXYtoRaDec $config 0 0 ra0 dec0
        PlateXYtoRaDec $config $step 0 rax decx
        PlateXYtoRaDec $config 0 $step ray decy
    }]} { return }
    set pi 3.14159265358979
    # Sky offsets (east, north) per plate step, in radians.
    set cosd [expr {cos($dec0)}]
    set ex [expr {(fmod($rax - $ra0 + 3 * $pi, 2 * $pi) - $pi) * $cosd}]
    set ey [expr {(fmod($ray - $ra0 + 3 * $pi, 2 * $pi) - $pi) * $cosd}]
    set nx [expr {$decx - $dec0}]
    set ny [expr {$decy - $dec0}]
    set det [expr {$ex * $ny - $ey * $nx}]
    if {$det == 0} { return }
    # Plate direction of pure north (0, 1) and pure east (1, 0).
    set north [list [expr {-$ey / $det}] [expr {$ex / $det}]]
    set east [list [expr {$ny / $det}] [expr {-$nx / $det}]]
    set off [expr {[Mimic CircleOffset] * $zoom}]
    set r [expr {[Mimic CircleRadius] * $zoom}]
    set x0 [expr {$off - $r * 0.93}]
    set y0 [expr {$off - $r * 0.93}]
    set len 34
    foreach {v label} [list $north N $east E] {
        lassign $v vx vy
        set n [expr {hypot($vx, $vy)}]
        # Plate y grows upwards, display y downwards.
        set dx [expr {$vx / $n * $len}]
        set dy [expr {-$vy / $n * $len}]
        $c create line $x0 $y0 [expr {$x0 + $dx}] [expr {$y0 + $dy}] -arrow last \
            -fill #2c4a6e -width 1.5 -tags compass
        $c create text [expr {$x0 + $dx * 1.35}] [expr {$y0 + $dy * 1.35}] -text $label \
            -fill #2c4a6e -font ConfBoldFont -tags compass
    }
}

# The legend copies the look of the first item of each kind drawn, so it
# shows exactly what the plate shows.
proc ::conf::mimic::DrawLegend {} {
    variable c
    variable fibreKinds
    set l $::conf::legendCanvas
    if {![winfo exists $l]} { return }
    $l delete all
    set y 10
    foreach {tag label} {prog "Program object" guide "Guide star" sky "Sky position"
                         outside "Beyond the field edge"} {
        set item [lindex [$c find withtag $tag] 0]
        if {$item eq ""} { continue }
        set type [$c type $item]
        set opts {}
        foreach o {-outline -fill -width -dash} {
            catch {lappend opts $o [$c itemcget $item $o]}
        }
        switch -- $type {
            rectangle - oval { set coords {8 [expr {$y - 6}] 20 [expr {$y + 6}]} }
            polygon { set coords {8 $y 14 [expr {$y - 6}] 20 $y 14 [expr {$y + 6}]} }
            default { continue }
        }
        $l create $type {*}[subst $coords] {*}$opts
        $l create text 30 $y -text $label -anchor w -font ConfSmallFont
        incr y 18
    }
    # Fibre types in a second column.
    set bottom $y
    set y 10
    foreach kind $fibreKinds {
        lassign $kind colour description
        $l create oval 179 [expr {$y - 5}] 189 [expr {$y + 5}] -fill $colour \
            -outline [Shade $colour 0.45]
        $l create text 198 $y -text "$description fibre" -anchor w -font ConfSmallFont
        incr y 18
    }
    $l configure -height [expr {max($y, $bottom) - 4}]
}

# ---------------------------------------------------------------------------
# Zoom and pan.

# The zoom at which the whole plate fills the window.
proc ::conf::mimic::FitZoom {} {
    variable c
    set w [expr {max([winfo width $c], 50)}]
    set h [expr {max([winfo height $c], 50)}]
    if {[catch {Mimic CircleOffset} off] || $off <= 0} { return 1.0 }
    # Room for the title above the plate and the scale bar below it.
    return [expr {max(0.05, (min($w, $h) - 64) / (2.0 * $off))}]
}

proc ::conf::mimic::ScrollRegion {} {
    variable c
    variable zoom
    set size [expr {2.0 * [Mimic CircleOffset] * $zoom}]
    set m [expr {max([winfo width $c], [winfo height $c])}]
    $c configure -scrollregion [list -$m -$m [expr {$size + $m}] [expr {$size + $m}]]
}

# Puts canvas point (x, y) at window point (wx, wy).
proc ::conf::mimic::Place {x y wx wy} {
    variable c
    lassign [$c cget -scrollregion] x0 y0 x1 y1
    $c xview moveto [expr {($x - $wx - $x0) / double($x1 - $x0)}]
    $c yview moveto [expr {($y - $wy - $y0) / double($y1 - $y0)}]
}

proc ::conf::mimic::Fit {} {
    variable c
    variable zoom
    variable fitted
    if {[catch {Mimic CircleOffset}]} { return }
    set zoom [FitZoom]
    set fitted 1
    Redraw
    set centre [expr {[Mimic CircleOffset] * $zoom}]
    Place $centre $centre [expr {[winfo width $c] / 2.0}] [expr {[winfo height $c] / 2.0 - 8}]
}

# Zooms by a factor, keeping the plate point under window point (wx, wy)
# (the window centre by default) where it is.
proc ::conf::mimic::ZoomBy {factor {wx ""} {wy ""}} {
    variable c
    variable zoom
    variable fitted
    if {$wx eq ""} {
        set wx [expr {[winfo width $c] / 2.0}]
        set wy [expr {[winfo height $c] / 2.0}]
    }
    set fit [FitZoom]
    set new [expr {max($fit * 0.5, min($fit * 40.0, $zoom * $factor))}]
    if {$new == $zoom} { return }
    set x [expr {[$c canvasx $wx] / $zoom * $new}]
    set y [expr {[$c canvasy $wy] / $zoom * $new}]
    set zoom $new
    set fitted 0
    Redraw
    Place $x $y $wx $wy
}

proc ::conf::mimic::Pan {dx dy} {
    variable c
    variable fitted
    set fitted 0
    $c xview scroll [expr {int($dx * [winfo width $c] / 8)}] units
    $c yview scroll [expr {int($dy * [winfo height $c] / 8)}] units
}

proc ::conf::mimic::DragStart {x y} {
    variable c
    $c scan mark $x $y
}

proc ::conf::mimic::DragTo {x y} {
    variable c
    variable fitted
    set fitted 0
    $c scan dragto $x $y 1
}

# A window that was showing the whole plate keeps doing so when it changes
# size; the refit waits for the burst of size events to end.
proc ::conf::mimic::Resized {} {
    variable fitted
    variable refit
    if {!$fitted} { return }
    if {[info exists refit]} { after cancel $refit }
    set refit [after 60 {
        unset ::conf::mimic::refit
        if {$::conf::mimic::fitted} { ::conf::mimic::Fit }
    }]
}

# ---------------------------------------------------------------------------
# Pointer: position in the status line, details of what is under it.

proc ::conf::mimic::Pointer {wx wy} {
    variable c
    variable zoom
    Hover $wx $wy
    if {[catch {
        set x [DispXtoPlateX [expr {int([$c canvasx $wx])}] $zoom]
        set y [DispYtoPlateY [expr {int([$c canvasy $wy])}] $zoom]
    }]} { return }
    set text [format "x %+8.2f mm   y %+8.2f mm" [expr {$x / 1000.0}] [expr {$y / 1000.0}]]
    if {$::conf::config != 0 && ![catch {PlateXYtoRaDec $::conf::config $x $y ra dec}]} {
        append text "    RA [Ra2string $ra]   Dec [Dec2string $dec]"
    }
    set ::conf::pointerText $text
}

# The target or fibre nearest the pointer, within a few pixels.  Markers
# are outlines, so the canvas's own notion of the item under the pointer
# (which ignores the inside of an unfilled shape) is not used.
proc ::conf::mimic::Hover {wx wy} {
    variable target
    variable hover
    set best [Nearest $wx $wy]
    if {$best eq $hover} { return }
    LeaveItem
    if {$best eq ""} { return }
    if {[info exists target($best)]} {
        EnterTarget $best $wx $wy
    } else {
        EnterFibre $best $wx $wy
    }
}

# The target or fibre item nearest window point (wx, wy) within a few
# pixels, or "".
proc ::conf::mimic::Nearest {wx wy} {
    variable c
    variable target
    variable fibre
    set x [$c canvasx $wx]
    set y [$c canvasy $wy]
    set r 7
    set best ""
    set bestDistance 1e9
    foreach item [$c find overlapping [expr {$x - $r}] [expr {$y - $r}] [expr {$x + $r}] \
                      [expr {$y + $r}]] {
        if {![info exists target($item)] && ![info exists fibre($item)]} { continue }
        lassign [$c bbox $item] x0 y0 x1 y1
        set d [expr {hypot(($x0 + $x1) / 2.0 - $x, ($y0 + $y1) / 2.0 - $y)}]
        # Targets before fibres at equal distance: they are what is sought.
        if {[info exists target($item)]} { set d [expr {$d - 0.5}] }
        if {$d < $bestDistance} {
            set best $item
            set bestDistance $d
        }
    }
    return $best
}

proc ::conf::mimic::EnterTarget {item wx wy} {
    variable c
    variable target
    lassign $target($item) list index
    set s [cask::CaskFind $::conf::config $list]
    set failed [catch {
        GetObjectData $s $index name ra dec type spect prio mag pid comment text x y alloc
    } message]
    cask::CaskFreeId $s
    if {$failed} { return }
    set lines [list "$name — $text"]
    set detail "Priority $prio"
    if {$mag != 0} { append detail "    Mag [format %.2f $mag]" }
    if {$pid != 0} { append detail "    Programme $pid" }
    lappend lines $detail
    lappend lines "RA [Ra2string $ra]   Dec [Dec2string $dec]"
    lappend lines [format "x %+.2f mm   y %+.2f mm" [expr {$x / 1000.0}] [expr {$y / 1000.0}]]
    if {"outside" in [$c gettags $item]} { lappend lines "Beyond the field edge" }
    set comment [string trim $comment]
    if {$comment ne "" && $comment ne "No comment"} { lappend lines "“$comment”" }
    lappend lines {*}[Why [list conf::WhyFree $::conf::config $list $index]]
    Highlight $item
    ShowTip $wx $wy $lines
}

# Why a target is free (or which fibre holds it), or why a parked fibre is
# idle, from the engine's own checks on the configuration as it is now:
# the tip's lines, wrapped; none while a run or check holds the engine.
proc ::conf::mimic::Why {command} {
    if {$::conf::config == 0 || [catch {{*}$command} answer]} { return {} }
    set text [lindex $answer 1]
    if {[lindex $answer 0] ni {allocated}} { set text "Why: $text" }
    set lines {}
    set line ""
    foreach word [split $text] {
        if {$line ne "" && [string length "$line $word"] > 64} {
            lappend lines $line
            set line "    $word"
        } elseif {$line eq ""} {
            set line $word
        } else {
            append line " " $word
        }
    }
    if {$line ne ""} { lappend lines $line }
    return $lines
}

proc ::conf::mimic::EnterFibre {item wx wy} {
    variable c
    variable fibre
    variable hover
    set hover $item
    set p $fibre($item)
    if {[catch {GetFibre [::conf::FibreSource] $p} f]} { return }
    lassign $f x y theta type spec prio name descr use
    set descr [string map {_ " "} $descr]
    set lines [list "Fibre $p — $descr fibre"]
    if {$type eq [UnallocatedType]} {
        lappend lines "Parked"
        if {[::conf::HasItem $::conf::config objects]} {
            lappend lines {*}[Why [list conf::WhyIdle $::conf::config $p]]
        }
    } else {
        lappend lines "Allocated to $name (priority $prio)"
    }
    lappend lines [format "x %+.2f mm   y %+.2f mm   θ %.1f°" [expr {$x / 1000.0}] \
                       [expr {$y / 1000.0}] [expr {$theta * 180 / 3.14159265358979}]]
    if {!$use} { lappend lines "Fibres of this type are not in use" }
    ShowTip $wx $wy $lines
}

proc ::conf::mimic::LeaveItem {} {
    variable c
    variable hover
    variable hoverWidth
    if {$hover ne "" && $hoverWidth ne ""} {
        catch {$c itemconfigure $hover -width $hoverWidth}
    }
    set hover ""
    $c delete tip
}

proc ::conf::mimic::Highlight {item} {
    variable c
    variable hover
    variable hoverWidth
    set hover $item
    set hoverWidth [$c itemcget $item -width]
    $c itemconfigure $item -width 2.5
}

# The hover box: the lines beside the pointer, kept inside the window; the
# same text goes to the side panel.
proc ::conf::mimic::ShowTip {wx wy lines} {
    variable c
    $c delete tip
    set text [join $lines \n]
    set ::conf::info(pointer) $text
    set x [expr {[$c canvasx $wx] + 16}]
    set y [expr {[$c canvasy $wy] + 16}]
    set t [$c create text $x $y -text $text -anchor nw -font ConfTipFont -fill #1a1a1a \
               -tags tip]
    lassign [$c bbox $t] x0 y0 x1 y1
    # Flip to the other side of the pointer near the window's right or
    # bottom edge.
    set right [$c canvasx [winfo width $c]]
    set bottom [$c canvasy [winfo height $c]]
    set mx 0
    set my 0
    if {$x1 + 8 > $right} { set mx [expr {-($x1 - $x0) - 40}] }
    if {$y1 + 8 > $bottom} { set my [expr {-($y1 - $y0) - 40}] }
    $c move $t $mx $my
    lassign [$c bbox $t] x0 y0 x1 y1
    $c create rectangle [expr {$x0 - 6}] [expr {$y0 - 4}] [expr {$x1 + 6}] [expr {$y1 + 4}] \
        -fill #fffbe6 -outline #8a7d4a -tags tip
    $c raise $t
}
