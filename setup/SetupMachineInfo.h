#pragma once

#include <string>

// What the setup program reads about the machine besides ODBC: installed database servers and
// the database-model switch of the install folder.

// The list of installed software: Debian's package status file. Tests point it elsewhere.
extern std::string SetupInstalledSoftwarePath;

// The first installed package whose name contains Text (plain, case-sensitive); KeyName gets
// the package name and DisplayName the first line of its description when asked. False when
// none is found or the list cannot be read.
bool FindUninstallEntry(const std::string& Text, std::string* KeyName = nullptr,
                        std::string* DisplayName = nullptr);

// True when the file at DbIniPath holds the one pair "QuizaDataBaseModel=Oracle" (key and value
// compared in upper case, blanks around them ignored).
bool ReadOracleModel();
// ReadOracleModel, read once and kept until ResetSetupOracleModel.
bool IsSetupOracleModel();
// Forgets the kept answer (the install folder changed).
void ResetSetupOracleModel();
