# Runs one command-test file through the real program in batch mode:
#   configure -a all.tcl FILE.test
# Exits 1 when any test failed, so ctest sees the failure.
package require tcltest 2
namespace import ::tcltest::*

set testFile [lindex $argv end]
set ::testDir [file dirname [file normalize $testFile]]
source [file join $::testDir testutil.tcl]

proc ::tcltest::cleanupTestsHook {} {
    set ::failedCount $::tcltest::numTests(Failed)
}
set ::failedCount 0
# Each test file gets its own scratch directory: ctest runs the files in
# parallel, and tcltest removes the files a test file made when it ends.
set scratch [file join [pwd] tcltmp [file rootname [file tail $testFile]]]
file mkdir $scratch
configure -verbose {error} -tmpdir $scratch
source $testFile
cleanupTests
exit [expr {$::failedCount > 0}]
