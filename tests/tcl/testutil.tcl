# Shared helpers of the command tests.

# Directory of the configure binary under test.
set ::buildDir [expr {[info exists ::env(CONFIGURE_TEST_BUILD)]
    ? $::env(CONFIGURE_TEST_BUILD) : [file dirname [info nameofexecutable]]}]
set ::configureBin [file join $::buildDir configure]

# Runs the program as a child with the given arguments; returns
# {exitcode stdout stderr}.  Environment changes are given as a dict and
# undone afterwards.
proc runConfigure {args} {
    set env {}
    set exe $::configureBin
    while {[string match -* [lindex $args 0]]} {
        switch -- [lindex $args 0] {
            -env { set env [lindex $args 1]; set args [lrange $args 2 end] }
            -exe { set exe [lindex $args 1]; set args [lrange $args 2 end] }
            default { break }
        }
    }
    set saved {}
    dict for {k v} $env {
        if {[info exists ::env($k)]} { dict set saved $k $::env($k) }
        if {$v eq "UNSET"} { unset -nocomplain ::env($k) } else { set ::env($k) $v }
    }
    set errFile [makeFile {} child.err]
    set code 0
    if {[catch {exec $exe {*}$args 2> $errFile} out options]} {
        set ec [dict get $options -errorcode]
        if {[lindex $ec 0] eq "CHILDSTATUS"} { set code [lindex $ec 2] } else { set code -1 }
    }
    set f [open $errFile]; set err [read $f]; close $f
    dict for {k v} $env {
        if {[dict exists $saved $k]} { set ::env($k) [dict get $saved $k] } else { unset -nocomplain ::env($k) }
    }
    return [list $code $out $err]
}

# Writes a small batch script and returns its path.
proc batchScript {name body} {
    return [makeFile $body $name]
}

# Items of a Cask structure by path below id.
# The values of an item (a path below id).
proc items {id path} {
    set i [cask::CaskFindByPath $id $path]
    set v [cask::CaskGet $i]
    cask::CaskFreeId $i
    return $v
}
proc hasItem {id path} {
    if {[catch {cask::CaskFindByPath $id $path} i]} { return 0 }
    cask::CaskFreeId $i
    return 1
}
proc putItem {id path offset value} {
    set i [cask::CaskFindByPath $id $path]
    cask::CaskPut $i $value -offset $offset
    cask::CaskFreeId $i
}
# The texts of an [80, N] item, each up to its first zero byte.
proc texts {id path} {
    set chars [items $id $path]
    set out {}
    for {set i 0} {$i < [llength $chars]} {incr i 80} {
        set t ""
        foreach c [lrange $chars $i [expr {$i + 79}]] {
            if {$c eq ""} break
            append t $c
        }
        lappend out $t
    }
    return $out
}

# Runs a command and returns its result followed by the reports it made,
# one line each.
proc reported {args} {
    set ::conf::collecting 1
    set ::conf::reports {}
    set r [uplevel 1 $args]
    set ::conf::collecting 0
    return [concat [list $r] [split [string trimright [join $::conf::reports \n] \n] \n]]
}

# Tests that run the program as another user: only as root with setpriv,
# and only when that user can reach the program (a build under a private
# directory cannot be run by "nobody").
testConstraint asRoot [expr {$::tcl_platform(user) eq "root" && [auto_execok setpriv] ne ""
    && ![catch {exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
                    test -x $::configureBin}]}]
