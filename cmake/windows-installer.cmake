# Builds the Windows installer from the files that `cmake --install` put in STAGING:
# cmake -DWIXL=... -DMSIBUILD=... -DMSIINFO=... -DSOURCE=zarn-setup.wxs -DSTAGING=dir
#       -DVERSION=1.0.0 -DOUTPUT=zarn-setup-1.0.0-x64.msi -P windows-installer.cmake
# wixl makes the package; the PATH entry is added after, with msibuild, as an Environment table
# and the two standard actions that apply it, which wixl does not write.

# The upgrade code, said here alone, names the product across versions; a product code of each
# version's own, the same for every build of it.
set(upgrade_code 66700246-ADAC-4C28-9764-D21159DF0410)
string(UUID product_code NAMESPACE ${upgrade_code} NAME "zarn-setup ${VERSION}" TYPE SHA1 UPPER)

get_filename_component(work ${OUTPUT}.tables ABSOLUTE)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
set(package ${work}/package.msi)

execute_process(
  COMMAND ${WIXL} --arch x64 -D Version=${VERSION} -D ProductCode=${product_code}
          -D UpgradeCode=${upgrade_code}
          -o ${package} ${SOURCE}
  WORKING_DIRECTORY ${STAGING}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed on ${SOURCE}")
endif()

# "=-*PATH": set at installation, taken out again at removal, in the system's (not the user's)
# environment; "[~];" keeps what PATH holds and appends the folder after it.
file(WRITE ${work}/Environment.idt
  "Environment\tName\tValue\tComponent_\n"
  "s72\tl255\tL255\ts72\n"
  "Environment\tEnvironment\n"
  "SystemPath\t=-*PATH\t[~];[INSTALLDIR]\tProgram\n")

# The actions at their standard places: the old entry goes with the old files, the new one comes
# after the new files are in.
execute_process(
  COMMAND ${MSIINFO} export ${package} InstallExecuteSequence
  OUTPUT_VARIABLE sequence
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msiinfo cannot read the sequence of ${package}")
endif()
string(REPLACE "\r\n" "\n" sequence "${sequence}")
string(APPEND sequence "RemoveEnvironmentStrings\t\t3300\nWriteEnvironmentStrings\t\t5200\n")
file(WRITE ${work}/InstallExecuteSequence.idt "${sequence}")

execute_process(
  COMMAND ${MSIBUILD} ${package} -i ${work}/Environment.idt -i ${work}/InstallExecuteSequence.idt
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild cannot add the PATH entry to ${package}")
endif()

file(RENAME ${package} ${OUTPUT})
file(REMOVE_RECURSE ${work})
