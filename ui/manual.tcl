# manual.tcl -- allocation by hand on the plate mimic.
#
# A click (press and release without dragging; a drag pans) on a parked
# fibre selects it, and a click on a free target then allocates the fibre
# to it; the target may be chosen first.  A click on an allocated fibre
# deallocates it.  Escape clears the selection.  An allocation is kept
# only when the configuration's check finds no fault with the new fibre
# (type, reach, angles, collisions): otherwise it is taken back, the fault
# goes to the status line and the fibre and target are flashed.
#
# Allocation > "Allocate fibre to target…" and "Deallocate fibre…" arm the
# same clicks with a prompt; a click does the same without them.

namespace eval ::conf::manual {
    variable fibre ""       ;# selected parked fibre (pivot from 1), or ""
    variable target ""      ;# selected free target {list index}, or ""
    variable mode ""        ;# "", alloc or dealloc: the prompt of an armed menu entry
    variable pressed ""     ;# {x y} of the button press, "" once dragged
    variable busy 0
    variable of 0           ;# the configuration the selection belongs to
}

# ---------------------------------------------------------------------------
# Clicks.

proc ::conf::manual::Press {wx wy} {
    variable pressed
    # A press that arms nothing of ours: the sky position click has its own.
    set pressed [expr {$::conf::sky::armed ? "" : [list $wx $wy]}]
}

proc ::conf::manual::Motion {wx wy} {
    variable pressed
    if {$pressed eq ""} { return }
    lassign $pressed px py
    if {abs($wx - $px) > 3 || abs($wy - $py) > 3} { set pressed "" }
}

proc ::conf::manual::Release {wx wy} {
    variable pressed
    if {$pressed eq ""} { return }
    set pressed ""
    Click [::conf::mimic::Nearest $wx $wy]
}

# A click on canvas item 'item' (a target, a fibre's part or "").
proc ::conf::manual::Click {item} {
    variable fibre
    variable target
    variable mode
    variable busy
    # Nothing by hand while an allocation or a check runs (its progress
    # lets clicks through).
    if {$busy || $::conf::config == 0 || [.toolbar.alloc.run cget -state] eq "disabled"} {
        return
    }
    if {[::conf::condor::Pick $item]} { return }
    if {$item ne "" && [info exists ::conf::mimic::target($item)]} {
        ClickTarget $::conf::mimic::target($item)
    } elseif {$item ne "" && [info exists ::conf::mimic::fibre($item)]} {
        ClickFibre $::conf::mimic::fibre($item)
    } elseif {$fibre ne "" || $target ne "" || $mode ne ""} {
        Clear
    }
}

proc ::conf::manual::ClickFibre {p} {
    variable fibre
    variable target
    variable mode
    if {[catch {GetFibre [::conf::FibreSource] $p} f]} { return }
    set name [lindex $f 6]
    if {[lindex $f 3] ne [UnallocatedType]} {
        if {$mode eq "alloc"} {
            Say "Fibre $p is already on [Trim $name]: choose a parked fibre."
            Flash [list [FibreItem $p]]
            return
        }
        Deallocate $p
        return
    }
    if {$mode eq "dealloc"} {
        Say "Fibre $p is parked: click an allocated fibre to deallocate it."
        return
    }
    if {$target ne ""} {
        Allocate $p $target
        return
    }
    set fibre $p
    set mode alloc
    set ::conf::manual::of $::conf::config
    Decorate
    Say "Fibre $p selected: click a free target to allocate it (Escape: none)."
}

proc ::conf::manual::ClickTarget {t} {
    variable fibre
    variable target
    variable mode
    lassign $t list index
    set name [TargetName $list $index]
    set on [Holder $list $index]
    if {$on ne ""} {
        # The fibre's button sits on its target: outside a choice of
        # allocation, the click is on that fibre.
        if {$mode ne "alloc"} {
            Deallocate $on
            return
        }
        Say "$name is already on fibre $on: choose a free target."
        Flash [list [FibreItem $on]]
        return
    }
    if {$mode eq "dealloc"} {
        Say "$name is free: click an allocated fibre to deallocate it."
        return
    }
    if {$fibre ne ""} {
        Allocate $fibre $t
        return
    }
    set target $t
    set mode alloc
    set ::conf::manual::of $::conf::config
    Decorate
    Say "$name selected: click a parked fibre to allocate it (Escape: none)."
}

# Allocation > Allocate fibre to target… / Deallocate fibre…
proc ::conf::manual::Arm {what} {
    variable mode
    if {![::conf::RequireField [expr {$what eq "alloc" ? "allocate a fibre" \
                                          : "deallocate a fibre"}]]} { return }
    Clear
    set mode $what
    set ::conf::manual::of $::conf::config
    focus $::conf::mimic::c
    if {$what eq "alloc"} {
        Say "Click a parked fibre, then a free target (or the target first); Escape: none."
    } else {
        Say "Click an allocated fibre to deallocate it; Escape: none."
    }
}

proc ::conf::manual::Clear {} {
    variable fibre
    variable target
    variable mode
    set hadSomething [expr {$fibre ne "" || $target ne "" || $mode ne ""
                            || $::conf::condor::picking ne ""}]
    set fibre ""
    set target ""
    set mode ""
    set ::conf::condor::picking ""
    catch {$::conf::mimic::c delete selection}
    if {$hadSomething} { Say "" }
}

# ---------------------------------------------------------------------------
# Changes.

# The configuration made ready for single allocations (its per-fibre part
# and cross-references); false, with the reason said, when it cannot be.
proc ::conf::manual::Prepare {} {
    if {[catch {
        MakeAllocated $::conf::config [PivotsId]
        AddIndex $::conf::config
    } message]} {
        catch {WoeFlush}
        Say "The configuration cannot take allocations: [Trim $message]"
        return 0
    }
    set ::conf::pivots [PivotsId]
    return 1
}

# Allocates fibre p to target t ({list index}); kept only when the check
# finds no fault with fibre p.  Returns 1 when the fibre was allocated.
proc ::conf::manual::Allocate {p t} {
    variable busy
    lassign $t list index
    set name [TargetName $list $index]
    set kind [expr {$list eq "unallocGuide" ? "guide" : "object"}]
    if {![Prepare]} { return 0 }
    set busy 1
    set refusal ""
    try {
        if {[catch {AllocateFibre $::conf::config $::conf::pivots $p $kind \
                        [expr {$index + 1}]} message]} {
            catch {WoeFlush}
            set refusal [Trim $message]
        } else {
            set ::conf::cancel 0
            set faults [lsearch -all -inline -not -glob [conf::CheckFaults $::conf::config] \
                            "Target field configuration is INVALID*"]
            foreach fault $faults {
                if {$p in [::conf::check::FibresOf $fault]} {
                    set refusal $fault
                    break
                }
            }
            if {$refusal ne ""} {
                DeallocateFibre $::conf::config $::conf::pivots $p ignoreList ignoreIndex
            }
        }
    } finally {
        set busy 0
    }
    if {$refusal ne ""} {
        Clear
        ::conf::Refresh
        Say "Fibre $p cannot take $name: $refusal"
        Flash [list [FibreItem $p] [TargetItem $t]]
        return 0
    }
    Clear
    Changed
    Say "Fibre $p allocated to $name."
    return 1
}

# Deallocates fibre p; returns 1 when it was.
proc ::conf::manual::Deallocate {p} {
    if {![Prepare]} { return 0 }
    set name ""
    catch {set name [Trim [lindex [GetFibre $::conf::config $p] 6]]}
    if {[catch {DeallocateFibre $::conf::config $::conf::pivots $p ignoreList ignoreIndex} \
             message]} {
        catch {WoeFlush}
        Say "Fibre $p cannot be deallocated: [Trim $message]"
        Flash [list [FibreItem $p]]
        return 0
    }
    Clear
    Changed
    Say "Fibre $p deallocated: it was on $name."
    return 1
}

proc ::conf::manual::Changed {} {
    catch {UpdateFibreStats $::conf::config}
    ::conf::SetDirty 1
    ::conf::Refresh
}

# ---------------------------------------------------------------------------
# What is shown.

proc ::conf::manual::Say {text} {
    set ::conf::statusText $text
}

# A report's text on one line.
proc ::conf::manual::Trim {text} {
    return [string trim [regsub -all {\s*\n\s*} [string trim $text] "; "]]
}

# The name of target {list index}, or "target N" when it cannot be read.
proc ::conf::manual::TargetName {list index} {
    set s [cask::CaskFind $::conf::config $list]
    set failed [catch {GetObjectData $s $index name ra dec type spect prio mag pid comment \
                           text x y alloc} message]
    cask::CaskFreeId $s
    if {$failed || [string trim $name] eq ""} { return "target [expr {$index + 1}]" }
    return [string trim $name]
}

# The fibre (from 1) that holds target {list index}, or "".
proc ::conf::manual::Holder {list index} {
    set config $::conf::config
    if {![::conf::HasItem $config objects]} { return "" }
    set want [expr {$list eq "unallocGuide"}]
    set U [UnallocatedType]
    set types [Values $config objects.type]
    set indices [Values $config objects.index]
    if {[llength $indices] != [llength $types]} { return "" }
    set p 0
    foreach i $indices t $types {
        incr p
        if {$t eq $U || $i != $index} { continue }
        if {[TypeIsGuide $t] == $want} { return $p }
    }
    return ""
}

proc ::conf::manual::Values {config path} {
    if {[catch {cask::CaskFindByPath $config $path} id]} { return {} }
    set v [cask::CaskGet $id]
    cask::CaskFreeId $id
    return $v
}

# The canvas item of fibre p's button (the last drawn: the dot at its end).
proc ::conf::manual::FibreItem {p} {
    set c $::conf::mimic::c
    foreach item [lreverse [$c find withtag f$p]] {
        if {"button" in [$c gettags $item]} { return $item }
    }
    return ""
}

proc ::conf::manual::TargetItem {t} {
    foreach {item v} [array get ::conf::mimic::target] {
        if {$v eq $t} { return $item }
    }
    return ""
}

# A ring around each of the items, tagged 'tag', in 'colour'.
proc ::conf::manual::Ring {items tag colour} {
    set c $::conf::mimic::c
    foreach item $items {
        if {$item eq "" || [$c bbox $item] eq ""} { continue }
        lassign [$c bbox $item] x0 y0 x1 y1
        set r [expr {max(9, ($x1 - $x0) / 2.0 + 5, ($y1 - $y0) / 2.0 + 5)}]
        set x [expr {($x0 + $x1) / 2.0}]
        set y [expr {($y0 + $y1) / 2.0}]
        $c create oval [expr {$x - $r}] [expr {$y - $r}] [expr {$x + $r}] [expr {$y + $r}] \
            -outline $colour -width 3 -tags [list $tag]
    }
}

# The selection marked on the plate; called after every redraw.
proc ::conf::manual::Decorate {} {
    variable fibre
    variable target
    variable mode
    variable of
    set c $::conf::mimic::c
    $c delete selection
    # Another configuration opened: the selection went with the old one.
    if {$of != $::conf::config} {
        set fibre ""
        set target ""
        set mode ""
    }
    if {$fibre ne ""} { Ring [list [FibreItem $fibre]] selection #e07b00 }
    if {$target ne ""} { Ring [list [TargetItem $target]] selection #e07b00 }
}

# Red rings that blink a few times over the items, then go.
proc ::conf::manual::Flash {items} {
    set c $::conf::mimic::c
    $c delete flash
    Ring $items flash #d01010
    foreach {ms state} {150 hidden 300 normal 450 hidden 600 normal 750 hidden 900 normal} {
        after $ms [list catch [list $c itemconfigure flash -state $state]]
    }
    after 1600 [list catch [list $c delete flash]]
}
