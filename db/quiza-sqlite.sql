-- Quiza database schema for SQLite.
-- Date-times are stored as text 'YYYY-MM-DD HH:MM:SS'; the columns are declared "timestamp" so
-- that the ODBC driver reports them as date-times. SQLite does not hold a text to its declared
-- width by itself: the checks refuse a longer text, as PostgreSQL does. Single-column integer
-- keys are declared "int": an "integer" key would be SQLite's row number, which turns a NULL key
-- into a new number where PostgreSQL refuses the row.

PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;

BEGIN;

-- Schema version; option columns (A_Opt_EV_Person_RO, A_Opt_EV_PDep_RO, A_Opt_EV_PWPos_RO) are
-- added by a site whose staff registers are kept by another system.
CREATE TABLE QZ_A_Ver (
  A_Ver_Schema int NOT NULL PRIMARY KEY,
  A_Ver_Desc varchar(100) CHECK (length(A_Ver_Desc) <= 100)
);

-- The web server's own keys (the signing key of its device cookies), shared by the servers of one
-- database; made by the server on first need.
CREATE TABLE QZ_A_Key (
  A_Key_Name varchar(50) NOT NULL PRIMARY KEY CHECK (length(A_Key_Name) <= 50),
  A_Key_Value varchar(200) CHECK (length(A_Key_Value) <= 200)
);

-- The client addresses from which employees signed in right lately, with a keyed digest of the
-- code they signed in with; made by the server when missing. An id's rows are read by its key.
CREATE TABLE QZ_A_SignIn (
  Person_Id varchar(10) NOT NULL CHECK (length(Person_Id) <= 10),
  A_Address varchar(64) NOT NULL CHECK (length(A_Address) <= 64),
  A_Digest varchar(64) NOT NULL CHECK (length(A_Digest) <= 64),
  A_Last bigint NOT NULL,
  PRIMARY KEY (Person_Id, A_Address)
);
-- Rows past their lifetime are found and deleted by their last sign-in.
CREATE INDEX QZ_A_SignIn_Last ON QZ_A_SignIn (A_Last);

-- Staff register and its look-ups. The register may be reloaded by another system, so nothing
-- refers to it through a foreign key.
CREATE TABLE QZ_PDep (
  Person_Dep varchar(100) NOT NULL PRIMARY KEY CHECK (length(Person_Dep) <= 100),
  PersonDep_Name varchar(100) CHECK (length(PersonDep_Name) <= 100)
);

CREATE TABLE QZ_PWPos (
  Person_WPos varchar(100) NOT NULL PRIMARY KEY CHECK (length(Person_WPos) <= 100),
  PersonWPos_Name varchar(100) CHECK (length(PersonWPos_Name) <= 100)
);

CREATE TABLE QZ_PGender (
  Person_Gender varchar(1) NOT NULL PRIMARY KEY CHECK (length(Person_Gender) <= 1),
  PersonGender_Name varchar(50) CHECK (length(PersonGender_Name) <= 50)
);

CREATE TABLE QZ_PGrade (
  Person_Grade int NOT NULL PRIMARY KEY,
  PersonGrade_Name varchar(100) CHECK (length(PersonGrade_Name) <= 100)
);

CREATE TABLE QZ_PStatus (
  Person_Status varchar(10) NOT NULL PRIMARY KEY CHECK (length(Person_Status) <= 10),
  PersonStatus_Name varchar(100) CHECK (length(PersonStatus_Name) <= 100)
);

CREATE TABLE QZ_Person (
  Person_Id varchar(10) NOT NULL PRIMARY KEY CHECK (length(Person_Id) <= 10),
  Person_TNum varchar(10) CHECK (length(Person_TNum) <= 10),
  Person_FullName varchar(250) CHECK (length(Person_FullName) <= 250),
  Person_Dep varchar(100) CHECK (length(Person_Dep) <= 100),
  Person_WPos varchar(100) CHECK (length(Person_WPos) <= 100),
  Person_BDate timestamp,
  Person_Gender varchar(1) CHECK (length(Person_Gender) <= 1),
  Person_Grade integer,
  Person_Status varchar(10) CHECK (length(Person_Status) <= 10),
  Person_EMail varchar(200) CHECK (length(Person_EMail) <= 200),
  Person_Notes varchar(1024) CHECK (length(Person_Notes) <= 1024)
);

-- Access record of an employee (sign-in code); exists only for employees that have one.
CREATE TABLE QZ_PersonAuth (
  Person_Id varchar(10) NOT NULL PRIMARY KEY CHECK (length(Person_Id) <= 10),
  PersonAuth_Code varchar(32) CHECK (length(PersonAuth_Code) <= 32),
  PersonAuth_Password varchar(32) CHECK (length(PersonAuth_Password) <= 32),
  PersonAuth_XEmail varchar(200) CHECK (length(PersonAuth_XEmail) <= 200),
  PersonAuth_Notes varchar(1024) CHECK (length(PersonAuth_Notes) <= 1024)
);

-- Testing plans and their membership lists.
CREATE TABLE QZ_Plan (
  Plan_Id int NOT NULL PRIMARY KEY,
  Plan_FromDateTime timestamp NOT NULL,
  Plan_ToDateTime timestamp NOT NULL,
  Plan_Text varchar(100) CHECK (length(Plan_Text) <= 100)
);

CREATE TABLE QZ_PlanPerson (
  Plan_Id integer NOT NULL REFERENCES QZ_Plan (Plan_Id) ON DELETE CASCADE,
  Person_Id varchar(10) NOT NULL CHECK (length(Person_Id) <= 10),
  PRIMARY KEY (Plan_Id, Person_Id)
);

-- The views of waiting plans and plan acts are read per employee (the employee page, the card):
-- the key starts with the plan.
CREATE INDEX QZ_PlanPerson_Person ON QZ_PlanPerson (Person_Id);

CREATE TABLE QZ_PlanTest (
  Plan_Id integer NOT NULL REFERENCES QZ_Plan (Plan_Id) ON DELETE CASCADE,
  Test_Id varchar(32) NOT NULL CHECK (length(Test_Id) <= 32),
  PRIMARY KEY (Plan_Id, Test_Id)
);

CREATE INDEX QZ_PlanTest_Test ON QZ_PlanTest (Test_Id);

-- Acts: one row per attempt of an employee at a test, with its scale values, answered steps and
-- chosen answers.
CREATE TABLE QZ_Act (
  Person_Id varchar(10) NOT NULL CHECK (length(Person_Id) <= 10),
  Test_Id varchar(32) NOT NULL CHECK (length(Test_Id) <= 32),
  Act_Id integer NOT NULL,
  Act_DateTime timestamp NOT NULL,
  Act_Duration integer,
  Test_ContentVer varchar(32) CHECK (length(Test_ContentVer) <= 32),
  PRIMARY KEY (Person_Id, Test_Id, Act_Id)
);

CREATE INDEX QZ_Act_DateTime ON QZ_Act (Act_DateTime);
-- One employee's acts in the order of their numbers, whatever the test (his page reads them so).
CREATE INDEX QZ_Act_Person ON QZ_Act (Person_Id, Act_Id);
-- The versions and the number of acts of one test.
CREATE INDEX QZ_Act_Test ON QZ_Act (Test_Id, Test_ContentVer);

CREATE TABLE QZ_ActResult (
  Person_Id varchar(10) NOT NULL CHECK (length(Person_Id) <= 10),
  Test_Id varchar(32) NOT NULL CHECK (length(Test_Id) <= 32),
  Act_Id integer NOT NULL,
  TestRating_Id varchar(10) NOT NULL CHECK (length(TestRating_Id) <= 10),
  ActRating_Value integer,
  ActRating_MinValue integer,
  ActRating_MaxValue integer,
  PRIMARY KEY (Person_Id, Test_Id, Act_Id, TestRating_Id),
  FOREIGN KEY (Person_Id, Test_Id, Act_Id)
    REFERENCES QZ_Act (Person_Id, Test_Id, Act_Id) ON DELETE CASCADE
);

-- The scale values of one test, by scale (the "by tests" window, the analysis filter).
CREATE INDEX QZ_ActResult_TestRating ON QZ_ActResult (Test_Id, TestRating_Id);

CREATE TABLE QZ_ActStep (
  Person_Id varchar(10) NOT NULL CHECK (length(Person_Id) <= 10),
  Test_Id varchar(32) NOT NULL CHECK (length(Test_Id) <= 32),
  Act_Id integer NOT NULL,
  TestStep_Id varchar(10) NOT NULL CHECK (length(TestStep_Id) <= 10),
  TestStep_Duration integer,
  PRIMARY KEY (Person_Id, Test_Id, Act_Id, TestStep_Id),
  FOREIGN KEY (Person_Id, Test_Id, Act_Id)
    REFERENCES QZ_Act (Person_Id, Test_Id, Act_Id) ON DELETE CASCADE
);

CREATE TABLE QZ_ActStepAnswer (
  Person_Id varchar(10) NOT NULL CHECK (length(Person_Id) <= 10),
  Test_Id varchar(32) NOT NULL CHECK (length(Test_Id) <= 32),
  Act_Id integer NOT NULL,
  TestStep_Id varchar(10) NOT NULL CHECK (length(TestStep_Id) <= 10),
  TestStepAnswer_Id varchar(16) NOT NULL CHECK (length(TestStepAnswer_Id) <= 16),
  PRIMARY KEY (Person_Id, Test_Id, Act_Id, TestStep_Id, TestStepAnswer_Id),
  FOREIGN KEY (Person_Id, Test_Id, Act_Id, TestStep_Id)
    REFERENCES QZ_ActStep (Person_Id, Test_Id, Act_Id, TestStep_Id) ON DELETE CASCADE
);

-- E-mail notice queue and its catalogues.
CREATE TABLE QZ_MailMessModel (
  MailMess_Model int NOT NULL PRIMARY KEY,
  MailMessModel_Desc varchar(100) CHECK (length(MailMessModel_Desc) <= 100)
);

CREATE TABLE QZ_MailMessPassCode (
  MailMess_PassCode int NOT NULL PRIMARY KEY,
  MailMessPassCode_Desc varchar(100) CHECK (length(MailMessPassCode_Desc) <= 100)
);

CREATE TABLE QZ_MailMess (
  MailMess_DateTime timestamp NOT NULL,
  MailMess_SubId integer NOT NULL,
  MailMess_Model integer NOT NULL REFERENCES QZ_MailMessModel (MailMess_Model),
  MailMess_PassCode integer NOT NULL DEFAULT 0
    REFERENCES QZ_MailMessPassCode (MailMess_PassCode),
  MailMess_PassDateTime timestamp,
  Person_Id varchar(10) NOT NULL CHECK (length(Person_Id) <= 10),
  Test_Id varchar(32) CHECK (length(Test_Id) <= 32),
  Plan_Id integer,
  PRIMARY KEY (MailMess_DateTime, MailMess_SubId)
);

-- Whether an equal notice waits already (per employee), and the notices of one state (the list
-- window) or of one plan in that state (queueing a plan's notices).
CREATE INDEX QZ_MailMess_Person ON QZ_MailMess (Person_Id, Test_Id, Plan_Id);
CREATE INDEX QZ_MailMess_PassCode ON QZ_MailMess (MailMess_PassCode, Plan_Id);

-- The latest act (highest Act_Id) of every employee at every test.
CREATE VIEW QZ_ActLast AS
SELECT a.Person_Id AS Person_Id, a.Test_Id AS Test_Id, a.Act_Id AS Act_Id,
       a.Act_DateTime AS Act_DateTime, a.Act_Duration AS Act_Duration,
       a.Test_ContentVer AS Test_ContentVer
  FROM QZ_Act a
 WHERE a.Act_Id = (SELECT MAX(b.Act_Id) FROM QZ_Act b
                    WHERE b.Person_Id = a.Person_Id AND b.Test_Id = a.Test_Id);

-- The acts that count for a plan: employee and test are members and the act lies within the
-- plan's range, both ends included. One act may count for several plans.
CREATE VIEW QZ_PlanAct AS
SELECT p.Plan_Id AS Plan_Id, a.Person_Id AS Person_Id, a.Test_Id AS Test_Id,
       a.Act_Id AS Act_Id, a.Act_DateTime AS Act_DateTime, a.Act_Duration AS Act_Duration,
       a.Test_ContentVer AS Test_ContentVer
  FROM QZ_Plan p
  JOIN QZ_PlanPerson pp ON pp.Plan_Id = p.Plan_Id
  JOIN QZ_PlanTest pt ON pt.Plan_Id = p.Plan_Id
  JOIN QZ_Act a ON a.Person_Id = pp.Person_Id AND a.Test_Id = pt.Test_Id
 WHERE a.Act_DateTime >= p.Plan_FromDateTime
   AND a.Act_DateTime <= p.Plan_ToDateTime;

-- The pairs of a plan still to be passed: the plan has not ended (by the database's local
-- time) and no act of the pair lies within the plan's range.
CREATE VIEW QZ_PlanWait AS
SELECT p.Plan_Id AS Plan_Id, pp.Person_Id AS Person_Id, pt.Test_Id AS Test_Id
  FROM QZ_Plan p
  JOIN QZ_PlanPerson pp ON pp.Plan_Id = p.Plan_Id
  JOIN QZ_PlanTest pt ON pt.Plan_Id = p.Plan_Id
 WHERE p.Plan_ToDateTime >= datetime('now', 'localtime')
   AND NOT EXISTS (SELECT 1 FROM QZ_Act a
                    WHERE a.Person_Id = pp.Person_Id AND a.Test_Id = pt.Test_Id
                      AND a.Act_DateTime >= p.Plan_FromDateTime
                      AND a.Act_DateTime <= p.Plan_ToDateTime);

-- The tests still waiting for each employee, with the plan and its end.
CREATE VIEW QZ_PersonPlanWait AS
SELECT w.Person_Id AS Person_Id, w.Test_Id AS Test_Id, w.Plan_Id AS Plan_Id,
       p.Plan_ToDateTime AS Plan_ToDateTime
  FROM QZ_PlanWait w
  JOIN QZ_Plan p ON p.Plan_Id = w.Plan_Id;

-- Catalogue rows.
INSERT INTO QZ_A_Ver (A_Ver_Schema, A_Ver_Desc) VALUES (1, 'Quiza');

INSERT INTO QZ_MailMessModel (MailMess_Model, MailMessModel_Desc)
  VALUES (11, 'Параметры для входа в систему тестирования');
INSERT INTO QZ_MailMessModel (MailMess_Model, MailMessModel_Desc)
  VALUES (21, 'Плановое тестирование');

INSERT INTO QZ_MailMessPassCode (MailMess_PassCode, MailMessPassCode_Desc)
  VALUES (0, 'Ожидают отправки');
INSERT INTO QZ_MailMessPassCode (MailMess_PassCode, MailMessPassCode_Desc)
  VALUES (1, 'Отправлены');
INSERT INTO QZ_MailMessPassCode (MailMess_PassCode, MailMessPassCode_Desc)
  VALUES (9, 'Ошибка отправки');

INSERT INTO QZ_PGender (Person_Gender, PersonGender_Name) VALUES ('M', 'Мужской');
INSERT INTO QZ_PGender (Person_Gender, PersonGender_Name) VALUES ('F', 'Женский');

INSERT INTO QZ_PGrade (Person_Grade, PersonGrade_Name) VALUES (1, 'Среднее');
INSERT INTO QZ_PGrade (Person_Grade, PersonGrade_Name) VALUES (2, 'Среднее специальное');
INSERT INTO QZ_PGrade (Person_Grade, PersonGrade_Name) VALUES (3, 'Неполное высшее');
INSERT INTO QZ_PGrade (Person_Grade, PersonGrade_Name) VALUES (4, 'Высшее');
INSERT INTO QZ_PGrade (Person_Grade, PersonGrade_Name) VALUES (5, 'Учёная степень');

INSERT INTO QZ_PStatus (Person_Status, PersonStatus_Name) VALUES ('WORK', 'Работает');
INSERT INTO QZ_PStatus (Person_Status, PersonStatus_Name) VALUES ('LEAVE', 'В отпуске');
INSERT INTO QZ_PStatus (Person_Status, PersonStatus_Name) VALUES ('FIRED', 'Уволен');

COMMIT;
